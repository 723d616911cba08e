/*
 * Builds the small pieces of the post-meeting screen: icon buttons styled by variant, a short
 * vertical divider, a spinner, a two-button switch, a checkable toggle with a filled checked icon,
 * and a busy state for buttons. ButtonBusyIcon is a child of its button and filters the button's
 * events, so its spinner follows the button's resizes and shows while busy.
 */
#include "features/postmeeting/ui/postmeeting_page_parts.h"

#include <utility>

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>

#include "ui/theme/app_design_tokens.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_spinner.h"

namespace cf {

QPushButton* toolButton(const QString& text, const QString& key, AppSvgIcon icon, AppButtonVariant variant,
                        QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    setButtonVariant(button, variant);
    // Filled buttons get a white icon, the others the primary text colour; without a parent the
    // icon is drawn at ratio 1.0.
    const QColor colour = variant == AppButtonVariant::filled ? QColor(Qt::white) : AppDesignTokens::of().textPrimary;
    button->setIcon(appSvgIconSet(icon, 18, colour, parent ? parent->devicePixelRatioF() : 1.0));
    return button;
}

QFrame* shortVerticalDivider(QWidget* parent)
{
    QFrame* line = makeDivider(QFrame::VLine, parent);
    line->setFixedHeight(20);
    return line;
}

QWidget* progressCircle(QWidget* parent)
{
    return new AppSpinner(parent);
}

QWidget* segmentSwitch(const QString& key, const QString& first, const QString& second, QPushButton** firstButton,
                       QPushButton** secondButton, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(key);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    const AppColorScheme& scheme = AppColorScheme::of();
    const QString style =
        QStringLiteral("QPushButton { border: 1px solid %1; padding: 5px 14px; background: transparent; }"
                       "QPushButton:checked { background: %2; color: %3; }")
            .arg(scheme.outlineVariant.name(), scheme.primaryContainer.name(), scheme.onPrimaryContainer.name());
    // Each new button is written through its out pointer, so both pointers must be non-null; the
    // exclusive group unchecks one when the other is checked, and neither starts checked.
    for (auto [text, out] : {std::pair{first, firstButton}, std::pair{second, secondButton}}) {
        auto* button = new QPushButton(text, box);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(style);
        group->addButton(button);
        row->addWidget(button);
        *out = button;
    }
    return box;
}

void styleToggle(QPushButton* button, AppSvgIcon filled)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    button->setCheckable(true);
    QIcon icon = button->icon();
    const qreal ratio = button->devicePixelRatioF();
    // Only the On state gets the filled pixmap in the primary colour, so an unchecked button keeps
    // its existing icon; Active is set too because a hovered or focused button draws in that mode.
    icon.addPixmap(appSvgIconPixmap(filled, 18, scheme.primary, ratio), QIcon::Normal, QIcon::On);
    icon.addPixmap(appSvgIconPixmap(filled, 18, scheme.primary, ratio), QIcon::Active, QIcon::On);
    button->setIcon(icon);
    button->setStyleSheet(
        QStringLiteral("QPushButton:checked { color: %1; background: %2; border-radius: 6px; }")
            .arg(scheme.primary.name(), withOpacity(scheme.primaryContainer, 0.35).name(QColor::HexArgb)));
}

ButtonBusyIcon::ButtonBusyIcon(QPushButton* button)
    : QObject(button)
    , m_button(button)
    , m_idle(button->icon())
    , m_spinner(new AppSpinner(button, 16, 2.0, 12))
{
    // A transparent icon of the same size keeps the label where it was while the spinner stands in
    // for the icon; an 18×18 icon at ratio 2 gives a 36×36 pixmap.
    QPixmap blank(button->iconSize() * button->devicePixelRatioF());
    blank.setDevicePixelRatio(button->devicePixelRatioF());
    blank.fill(Qt::transparent);
    m_blank = QIcon(blank);
    m_spinner->setObjectName(button->objectName() + QStringLiteral("-progress"));
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    button->installEventFilter(this);
}

void ButtonBusyIcon::setBusy(bool busy)
{
    // The icon swaps only on a change, but the spinner is repositioned on every call.
    if (busy != m_busy) {
        m_busy = busy;
        m_button->setIcon(busy ? m_blank : m_idle);
        m_spinner->setVisible(busy);
    }
    place();
}

bool ButtonBusyIcon::eventFilter(QObject* watched, QEvent* event)
{
    // The spinner is placed by hand, so it must move whenever the button changes size or appears.
    if (m_busy && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QObject::eventFilter(watched, event);
}

// Where the button draws its icon: the icon and the label, 4 px apart,
// centred together.
void ButtonBusyIcon::place()
{
    if (!m_busy)
        return;
    const QSize icon = m_button->iconSize();
    const QString text = m_button->text();
    const int label = icon.width() + (text.isEmpty() ? 0 : 4 + m_button->fontMetrics().horizontalAdvance(text));
    // Width 120, icon 18 and text 50 wide give label 18 + 4 + 50 = 72, so x = (120 − 72) / 2 + (18
    // − 16) / 2 = 25 for a spinner 16 wide.
    const int x = (m_button->width() - label) / 2 + (icon.width() - m_spinner->width()) / 2;
    m_spinner->move(x, (m_button->height() - m_spinner->height()) / 2);
    m_spinner->raise();
}

} // namespace cf
