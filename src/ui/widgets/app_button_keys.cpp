/*
 * Decides which key presses activate a control, and adds an application-wide filter that clicks
 * the focused button on a plain Enter. The two predicates only classify a key press.
 * tapOnActivationKey applies them for custom rows and cards. AppButtonKeys watches the key presses
 * of every object under the application.
 */
#include "ui/widgets/app_button_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>

#include "ui/theme/app_theme.h"

namespace cf {

namespace {

// Qt::KeypadModifier is left out of this mask, so Enter on the keypad still counts as plain.
constexpr Qt::KeyboardModifiers kRelevantModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

bool isActivationKey(const QKeyEvent* key)
{
    // Space held down does not fire again on its auto-repeats.
    if (key->key() == Qt::Key_Space)
        return !key->isAutoRepeat() && (key->modifiers() & kRelevantModifiers) == Qt::NoModifier;
    return isPlainEnterKey(key);
}

bool tapOnActivationKey(QKeyEvent* key, const std::function<void()>& onTap)
{
    if (!isActivationKey(key))
        return false;
    // The event is taken even when `onTap` is empty, so the key still stops here.
    key->accept();
    if (onTap)
        onTap();
    return true;
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(AppColorScheme::of().onPrimaryContainer, 2));
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

bool isPlainEnterKey(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat() &&
           (key->modifiers() & kRelevantModifiers) == Qt::NoModifier;
}

AppButtonKeys::AppButtonKeys(QObject* application)
    : QObject(application)
{
    // With a null application no filter is installed, and the object does nothing.
    if (application)
        application->installEventFilter(this);
}

bool AppButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Check boxes and radio buttons keep Enter for the dialog they sit in.
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
        return false;
    // The filter sees key presses aimed at any object, so it acts only on the button that really
    // holds the focus and can be clicked.
    if (button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible())
        return false;
    if (!isPlainEnterKey(static_cast<QKeyEvent*>(event)))
        return false;
    // animateClick shows the pressed state briefly and then emits clicked. Returning true keeps
    // the button from seeing the Enter itself.
    button->animateClick();
    return true;
}

} // namespace cf
