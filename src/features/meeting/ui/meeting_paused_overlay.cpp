/*
 * Covers the meeting layout with a dimmed scrim and a centred card holding the pause title and two
 * pill buttons, resume and end. Each mouse, wheel, key and context-menu event reaching the overlay
 * is accepted, so nothing beneath reacts. setValues swaps the title and shows or hides resume.
 * showEvent and focusNextPrevChild both look only at the buttons visible in the overlay, so the
 * focus lands on them and Tab cycles through them.
 */
#include "features/meeting/ui/meeting_paused_overlay.h"

#include <utility>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

// The scheme's scrim colour is painted at 54% opacity, so the layout below stays visible but
// dimmed.
constexpr qreal kScrimOpacity = 0.54;
constexpr int kIconSize = 56;
constexpr int kButtonWidth = 200;

// Every button is 200 wide, and its corner radius is half its height: the 44-high resume button
// gets 22px corners, so both buttons read as pills. Hover darkens the background by 8% via
// darker(108), and focus draws a 2px ring in the text colour. The icon is rendered for the
// parent's device pixel ratio at creation.
QPushButton* cardButton(const QString& label, const QString& key, AppSvgIcon icon, const QColor& foreground,
                        const QColor& background, int height, QWidget* parent, std::function<void()> action)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kButtonWidth, height);
    button->setFont(appFont(AppTextStyle::button));
    button->setIconSize(QSize(18, 18));
    button->setIcon(appSvgIconSet(icon, 18, foreground, parent->devicePixelRatioF()));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px; }"
                                         "QPushButton:hover { background: %4; }"
                                         "QPushButton:focus { border: 2px solid %5; }")
                              .arg(foreground.name(QColor::HexArgb), background.name(QColor::HexArgb))
                              .arg(height / 2)
                              .arg(background.darker(108).name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
    // The parent is the connection's context, so the connection ends with it; an empty action
    // makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, parent, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

MeetingPausedOverlay::MeetingPausedOverlay(std::function<void()> onResume, std::function<void()> onEnd,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-paused-scrim"));
    // StrongFocus lets the overlay itself hold the focus when resume is hidden, so keys still stop
    // here.
    setFocusPolicy(Qt::StrongFocus);
    // With tracking on, moves without a pressed button also reach mouseMoveEvent and are accepted
    // there.
    setMouseTracking(true);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& scheme = AppColorScheme::of();

    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("meeting-paused-overlay"));
    // A plain QWidget paints its style-sheet background and rounded corners only with
    // WA_StyledBackground set.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#meeting-paused-overlay { background: %1; border-radius: 16px; }")
                            .arg(scheme.surface.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignHCenter);

    auto* icon = new QLabel(card);
    icon->setPixmap(appSvgIconPixmap(AppSvgIcon::pauseCircle, kIconSize, tokens.warning, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_title = makePlainLabel(QStringLiteral("会议已暂停"), card,
                             PlainLabelStyle{.font = appFont(AppTextStyle::title),
                                             .alignment = Qt::AlignCenter,
                                             .wordWrap = true});
    m_title->setObjectName(QStringLiteral("meeting-paused-title"));
    m_title->setMaximumWidth(360);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_resume = cardButton(QStringLiteral("继续会议"), QStringLiteral("meeting-resume-btn"), AppSvgIcon::play,
                          scheme.onPrimary, scheme.primary, 44, card, std::move(onResume));
    column->addWidget(m_resume, 0, Qt::AlignHCenter);
    m_end = cardButton(QStringLiteral("结束会议"), QStringLiteral("meeting-paused-end-btn"), AppSvgIcon::stop,
                       scheme.onErrorContainer, scheme.errorContainer, 40, card, std::move(onEnd));
    column->addWidget(m_end, 0, Qt::AlignHCenter);
    outer->addWidget(card);
}

void MeetingPausedOverlay::setValues(const std::optional<QString>& degradedText, bool canResume)
{
    // With no degraded text the default title is restored, so an earlier degraded text never
    // lingers.
    m_title->setText(degradedText.value_or(QStringLiteral("会议已暂停")));
    // A hidden resume is skipped by showEvent and by the Tab chain.
    m_resume->setVisible(canResume);
}

void MeetingPausedOverlay::paintEvent(QPaintEvent*)
{
    QColor scrim = AppColorScheme::of().scrim;
    // An invalid scrim colour from the scheme falls back to black.
    if (!scrim.isValid())
        scrim = Qt::black;
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(scrim, kScrimOpacity));
}

void MeetingPausedOverlay::showEvent(QShowEvent* event)
{
    // The base handler runs first; then isVisibleTo(this) judges resume against the overlay, which
    // works while the overlay itself is only now being shown.
    QWidget::showEvent(event);
    // Focus left under the scrim would still take keys.
    if (m_resume->isVisibleTo(this))
        m_resume->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void MeetingPausedOverlay::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from going on to the parent widget; each input handler below does
    // the same for its event.
    event->accept();
}

void MeetingPausedOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void MeetingPausedOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void MeetingPausedOverlay::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void MeetingPausedOverlay::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void MeetingPausedOverlay::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void MeetingPausedOverlay::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

void MeetingPausedOverlay::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

bool MeetingPausedOverlay::focusNextPrevChild(bool next)
{
    // Tab cycles between the card's buttons and never leaves the overlay.
    QList<QWidget*> chain;
    // The chain is built in a fixed order, resume then end, and only from the buttons setValues
    // has left visible.
    for (QWidget* button : {static_cast<QWidget*>(m_resume), static_cast<QWidget*>(m_end)}) {
        if (button->isVisibleTo(this))
            chain.append(button);
    }
    // With no button visible, false leaves the focus where it is.
    if (chain.isEmpty())
        return false;
    const qsizetype at = chain.indexOf(focusWidget());
    const qsizetype count = chain.size();
    // With both buttons (count 2) and focus on resume (at 0), next gives (0+1)%2 = 1, the end
    // button. Previous adds count-1 = 1, which also gives 1, so two buttons simply alternate.
    // Focus outside the chain (at -1) goes to the first visible button. Adding count-1 rather than
    // subtracting 1 keeps the sum non-negative.
    const qsizetype target = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    // The reason tells the button whether it was reached by Tab or Shift+Tab.
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace cf
