/*
 * Gives editable line, text and plain-text edits a Ctrl+Y redo through an application-wide event
 * filter, and reports whether focus sits in editable text. For a matching key the filter first
 * accepts the ShortcutOverride, so no window shortcut takes it, then calls the field's redo on the
 * KeyPress. Spin boxes and editable combo boxes count as editable for the focus test, but they are
 * no redo targets.
 */
#include "ui/widgets/app_text_editing_shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace cf {

namespace {

bool isEditableTextField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

bool isRedoKey(const QKeyEvent* key)
{
    // Shift, Alt and Meta must all be off, so Ctrl+Shift+Y does not match. Other modifiers such as
    // Keypad are ignored.
    constexpr Qt::KeyboardModifiers relevant = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    return key->key() == Qt::Key_Y && (key->modifiers() & relevant) == Qt::ControlModifier;
}

// Redoes in the field; false when the widget is no text field of its own.
bool redoIn(QObject* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget); line && !line->isReadOnly()) {
        line->redo();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(widget); text && !text->isReadOnly()) {
        text->redo();
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget); plain && !plain->isReadOnly()) {
        plain->redo();
        return true;
    }
    return false;
}

bool isRedoTarget(QObject* widget)
{
    const auto* candidate = qobject_cast<QWidget*>(widget);
    // The watched object must be the focus widget itself, so the filter acts only on the event's
    // first receiver and not on ancestors it may propagate to.
    return candidate && candidate == QApplication::focusWidget() &&
           (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget)) &&
           isEditableTextField(candidate);
}

} // namespace

bool isFocusInEditableText()
{
    // Walks up from the focus widget, so a focused child inside an editable field counts too.
    for (const QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (isEditableTextField(widget))
            return true;
    }
    return false;
}

AppTextEditingShortcuts::AppTextEditingShortcuts(QObject* application)
    : QObject(application)
{
    setObjectName(QStringLiteral("app-text-editing-shortcuts"));
    // A filter on the application object sees each object's events before their receiver does.
    application->installEventFilter(this);
}

bool AppTextEditingShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isRedoKey(key) || !isRedoTarget(watched))
        return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Claim the key for the field; its press follows.
        event->accept();
        return true;
    }
    return redoIn(watched);
}

} // namespace cf
