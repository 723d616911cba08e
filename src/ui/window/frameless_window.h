#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QVBoxLayout;

namespace cf {

// The application's one window: no system caption (the pages draw their
// own title bars with caption buttons), resizable from its edges, movable
// from a title bar. The window manager does the resizing and moving where
// it can; where it cannot (startSystemResize/startSystemMove fail on some
// Linux window managers), the window follows the mouse itself.
class FramelessWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FramelessWindow)

public:
    explicit FramelessWindow(QWidget* parent = nullptr);

    // Replaces what the window shows.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // For title bars: begin moving the window with the pressed mouse.
    void beginMove(const QPoint& globalPosition);
    // Asks the window manager to maximise or restore. Where none answers
    // (no window manager runs), the window fills the screen's available
    // area itself and gives back its earlier place on the next toggle.
    void toggleMaximized();

    // Maximised by the window manager or by the window itself.
    bool isShownMaximised() const { return isMaximized() || m_selfMaximised; }

    // The edges a point (in window coordinates) would resize.
    Qt::Edges edgesAt(const QPoint& position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMargins();
    void updateCursor(const QPoint& position);
    void followMouse(const QPoint& globalPosition);
    void maximiseUnanswered(const QRect& before);

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;

    enum class Manual { none, move, resize };
    Manual m_manual = Manual::none;
    Qt::Edges m_manualEdges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    // Set while the window fills the screen by itself, with the place it
    // had before.
    bool m_selfMaximised = false;
    QRect m_normalGeometry;
};

// Minimum and default sizes are applied by start-up.
inline constexpr int kResizeBorder = 6;

} // namespace cf
