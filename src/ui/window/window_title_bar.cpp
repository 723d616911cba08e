/*
 * Provides the caption buttons and the title bar that pages put at the top of the frameless
 * window. Each WindowButton tracks hover and a left press by itself, paints its own background and
 * icon, and runs its callback only when a left press and release both land on it. The title bar
 * lays out an optional mark and name, a stretch that serves as the drag area, and three buttons
 * wired to minimise, maximise or restore, and close. Left presses on the free area call
 * FramelessWindow::beginMove, and a double click toggles maximise. For any other top-level widget,
 * the bar falls back to Qt's plain maximise and restore.
 */
#include "ui/window/window_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_brand_logo.h"
#include "ui/window/frameless_window.h"

namespace cf {

WindowButton::WindowButton(ShellIcon icon, int iconSize, const QString& tooltip, bool isClose,
                           std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_isClose(isClose)
    , m_onTap(std::move(onTap))
{
    // The height equals kTitleBarHeight, so each button fills the whole height of the bar; the 44
    // px width is the hit area, whatever the icon size.
    setFixedSize(44, kTitleBarHeight);
    setToolTip(tooltip);
    setAttribute(Qt::WA_Hover);
}

void WindowButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void WindowButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void WindowButton::mousePressEvent(QMouseEvent* event)
{
    // Accepted, so the press never reaches the title bar and starts a move
    // that would swallow the release.
    event->accept();
    // Only a left press arms the button, and the release handler checks this flag, so other
    // buttons never fire the callback.
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void WindowButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release that does not follow a left press on this button is ignored, such as a release
    // after a press that began elsewhere.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // The flag has already been cleared, so releasing outside the button cancels the tap and also
    // disarms it for the next release.
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void WindowButton::paintEvent(QPaintEvent*)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    QPainter painter(this);
    QColor iconColor = tokens.chromeForeground;
    if (m_hovered) {
        // The close button fills with the scheme's error colour and draws its icon white. The
        // other buttons fill with the chrome foreground at 8% opacity and keep their icon colour.
        painter.fillRect(rect(), m_isClose ? AppColorScheme::of().error : withOpacity(tokens.chromeForeground, 0.08));
        if (m_isClose)
            iconColor = Qt::white;
    }
    const QRectF box(QPointF(0, 0), QSizeF(m_iconSize, m_iconSize));
    // Centres a square icon box in the button. For a 44 x 32 button and a 14 px icon, the box
    // centre (7,7) moves to (22,16), so the icon spans (15,9) to (29,23).
    paintShellIcon(painter, box.translated(QRectF(rect()).center() - box.center()), m_icon, iconColor);
}

// Only the branded bar gets this object name; the slim bar built through the protected constructor
// has none.
WindowTitleBar::WindowTitleBar(QWidget* parent)
    : WindowTitleBar(true, parent)
{
    setObjectName(QStringLiteral("window-title-bar"));
}

WindowTitleBar::WindowTitleBar(bool withBrand, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kTitleBarHeight);
    // The background is painted by paintEvent, so style-sheet background drawing is turned off.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (withBrand) {
        layout->addSpacing(12);
        layout->addWidget(new AppBrandLogo(20, this));
        layout->addSpacing(6);
        auto* name = new QLabel(QStringLiteral("Confera"), this);
        // Plain text keeps the label from ever being read as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setFont(appFont(12, QFont::Medium));
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, AppDesignTokens::of().chromeForeground);
        name->setPalette(palette);
        layout->addWidget(name);
    }
    // The free width is the drag region: presses on it reach this bar.
    layout->addStretch(1);
    // The buttons are children of the bar and are deleted with it, so the captured this lives as
    // long as any button that can call it.
    layout->addWidget(new WindowButton(ShellIcon::minimize, 14, QStringLiteral("最小化"), false,
                                       [this] { minimizeWindow(); }, this));
    // One icon and tooltip in both window states: the button says what it
    // does, whichever way it goes.
    layout->addWidget(new WindowButton(ShellIcon::maximize, 12, QStringLiteral("最大化"), false,
                                       [this] { toggleMaximized(); }, this));
    // Only this button passes isClose as true, which selects the error-colour hover fill.
    layout->addWidget(new WindowButton(ShellIcon::close, 14, QStringLiteral("关闭"), true,
                                       [this] { requestClose(); }, this));
}

void WindowTitleBar::mousePressEvent(QMouseEvent* event)
{
    // Only left presses can start a move; other buttons go to QWidget's default handling.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Presses on the caption buttons never reach this handler, because the buttons accept them.
    // Inside a window that is not a FramelessWindow, a left press on the bar does nothing.
    if (auto* frameless = qobject_cast<FramelessWindow*>(window()))
        frameless->beginMove(event->globalPosition().toPoint());
}

void WindowTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        toggleMaximized();
}

void WindowTitleBar::paintEvent(QPaintEvent*)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    QPainter painter(this);
    painter.fillRect(rect(), tokens.chromeBackground);
    // Draws a one-pixel border along the bottom edge, at y = 31 for the 32 px bar.
    painter.fillRect(QRect(0, height() - 1, width(), 1), tokens.chromeBorder);
}

void WindowTitleBar::minimizeWindow()
{
    window()->showMinimized();
}

void WindowTitleBar::toggleMaximized()
{
    // FramelessWindow's own toggle also covers the case where no window manager answers, so it is
    // used whenever the top level is one.
    if (auto* frameless = qobject_cast<FramelessWindow*>(window())) {
        frameless->toggleMaximized();
        return;
    }
    // Any other top-level widget toggles through Qt's maximise and restore, based on isMaximized.
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

void WindowTitleBar::requestClose()
{
    // A close request, not a close: the close flow decides what happens.
    window()->close();
}

// The same bar without the mark and name, and without an object name.
SlimWindowTitleBar::SlimWindowTitleBar(QWidget* parent)
    : WindowTitleBar(false, parent)
{
}

} // namespace cf
