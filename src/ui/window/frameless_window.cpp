/*
 * A top-level window without a native frame that moves, resizes and maximises itself. A move or
 * resize first asks the window system (startSystemMove/startSystemResize). If that is refused, the
 * window tracks the mouse itself, using m_manual, the press position and the press geometry.
 * Maximising asks the window manager; if the geometry is still unchanged after kMaximiseAnswerMs,
 * the window fills the screen's available area itself and sets m_selfMaximised. A strip of
 * kResizeBorder pixels around the content is kept as layout margins so the window receives the
 * mouse there; updateMargins drops the strip when the window fills the screen.
 */
#include "ui/window/frameless_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace cf {

namespace {

// How long a window manager may take to answer a maximise request before
// the window does it itself.
constexpr int kMaximiseAnswerMs = 300;

} // namespace

FramelessWindow::FramelessWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("app-window"));
    setWindowTitle(QStringLiteral("Confera"));
    // Mouse tracking delivers move events without a button held, so the resize cursor can follow
    // hovering.
    setMouseTracking(true);
    m_layout->setSpacing(0);
    // Sets the initial border strip before any state change has happened.
    updateMargins();
}

void FramelessWindow::setContent(QWidget* content)
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        // The previous content is taken out of the layout and deleted later, not at once.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
        // Hovering a child next to the border still shows the resize cursor.
        content->setMouseTracking(true);
        // The window filters the content's events so it can clear its resize cursor when the
        // pointer leaves the content.
        content->installEventFilter(this);
    }
}

Qt::Edges FramelessWindow::edgesAt(const QPoint& p) const
{
    Qt::Edges edges;
    // A window filling the screen has no resize edges.
    if (isShownMaximised() || isFullScreen())
        return edges;
    // A point can hit two edges at once: near the top-left corner it gets LeftEdge and TopEdge
    // together.
    if (p.x() < kResizeBorder)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kResizeBorder)
        edges |= Qt::RightEdge;
    if (p.y() < kResizeBorder)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kResizeBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

void FramelessWindow::beginMove(const QPoint& globalPosition)
{
    // Grabbing the mouse keeps move events coming to the window even when the pointer runs ahead
    // of it.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_manual = Manual::move;
    m_pressGlobal = globalPosition;
    m_pressGeometry = geometry();
    grabMouse();
}

void FramelessWindow::toggleMaximized()
{
    // The window manager never maximised this window, so the saved geometry is put back by hand
    // and the border strip returns.
    if (m_selfMaximised) {
        m_selfMaximised = false;
        showNormal();
        setGeometry(m_normalGeometry);
        updateMargins();
        return;
    }
    if (isMaximized()) {
        showNormal();
        return;
    }
    // The geometry before the request is saved for restoring and handed to the check that runs
    // once the timer fires.
    const QRect before = geometry();
    m_normalGeometry = before;
    showMaximized();
    QTimer::singleShot(kMaximiseAnswerMs, this, [this, before] { maximiseUnanswered(before); });
}

void FramelessWindow::maximiseUnanswered(const QRect& before)
{
    // Restored meanwhile, or the window manager moved or sized the window:
    // it answered.
    if (!isMaximized() || m_selfMaximised || geometry() != before)
        return;
    // Without a screen of its own, the window falls back to the primary screen.
    const QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!display)
        return;
    const QRect area = display->availableGeometry();
    // An empty available area gives nothing to fill; a window that already fills it needs no
    // change.
    if (area.isEmpty() || geometry() == area)
        return;
    m_selfMaximised = true;
    setGeometry(area);
    updateMargins();
}

void FramelessWindow::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // Clicks with other buttons or away from the border get the usual handling.
    if (event->button() != Qt::LeftButton || !edges) {
        QWidget::mousePressEvent(event);
        return;
    }
    // When the system refuses a resize, the press is recorded and followMouse resizes the window
    // by hand.
    if (windowHandle() && windowHandle()->startSystemResize(edges))
        return;
    m_manual = Manual::resize;
    m_manualEdges = edges;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = geometry();
}

void FramelessWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_manual != Manual::none) {
        followMouse(event->globalPosition().toPoint());
        return;
    }
    updateCursor(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_manual != Manual::none) {
        if (m_manual == Manual::move)
            releaseMouse();
        m_manual = Manual::none;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FramelessWindow::followMouse(const QPoint& globalPosition)
{
    // Every step starts from the press geometry and the total delta, so no error builds up from
    // event to event.
    const QPoint delta = globalPosition - m_pressGlobal;
    if (m_manual == Manual::move) {
        move(m_pressGeometry.topLeft() + delta);
        return;
    }
    QRect g = m_pressGeometry;
    const QSize minimum = minimumSize();
    // Each dragged edge stops at the minimum size: with left 100, right 500 and a minimum width of
    // 300, a drag of +250 gives min(350, 200) = 200.
    if (m_manualEdges & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + delta.x(), g.right() - minimum.width()));
    if (m_manualEdges & Qt::RightEdge)
        g.setRight(std::max(g.right() + delta.x(), g.left() + minimum.width()));
    if (m_manualEdges & Qt::TopEdge)
        g.setTop(std::min(g.top() + delta.y(), g.bottom() - minimum.height()));
    if (m_manualEdges & Qt::BottomEdge)
        g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minimum.height()));
    setGeometry(g);
}

void FramelessWindow::updateCursor(const QPoint& position)
{
    const Qt::Edges edges = edgesAt(position);
    // Opposite corners share one diagonal cursor: top-left with bottom-right, top-right with
    // bottom-left.
    if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void FramelessWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // Minimised and shown again, or restored from outside: the window no
        // longer fills the screen by itself.
        if (m_selfMaximised && !isMaximized())
            m_selfMaximised = false;
        updateMargins();
    }
    QWidget::changeEvent(event);
}

bool FramelessWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Clears the resize cursor when the pointer leaves the content, so it does not linger.
    if (watched == m_content && event->type() == QEvent::Leave)
        unsetCursor();
    return QWidget::eventFilter(watched, event);
}

void FramelessWindow::updateMargins()
{
    // The border strip belongs to the window itself, so it gets the mouse.
    const int margin = (isShownMaximised() || isFullScreen()) ? 0 : kResizeBorder;
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

} // namespace cf
