#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace cf {

// Wraps a child with a hover fill (rounded, fading in and out over 100 ms),
// the click cursor, and a tap handler run on a left click inside it, or on
// Enter or Space while it holds the keyboard focus (Tab reaches it).
class AppHoverable final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppHoverable)

public:
    // Without a hover colour the fill is the theme's on-surface colour at
    // 4 % alpha.
    AppHoverable(QWidget* child, std::function<void()> onTap, qreal borderRadius = 0,
                 std::optional<QColor> hoverColor = std::nullopt, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QWidget* child() const { return m_child; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    QWidget* m_child;
    std::function<void()> m_onTap;
    qreal m_borderRadius;
    QColor m_hoverColor;
    bool m_hovered = false;
    bool m_pressed = false;
    qreal m_fill = 0;
    QVariantAnimation m_animation;
};

} // namespace cf
