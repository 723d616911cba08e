#pragma once

#include <functional>

#include <QWidget>

#include "ui/theme/shell_icons.h"

namespace cf {

// One caption button, 44 x 32 px; the close button fills in the error
// colour on hover, the others faintly.
class WindowButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowButton)

public:
    WindowButton(ShellIcon icon, int iconSize, const QString& tooltip, bool isClose, std::function<void()> onTap,
                 QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    ShellIcon icon() const { return m_icon; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ShellIcon m_icon;
    int m_iconSize;
    bool m_isClose;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The bar of the frameless window: optional mark and name, the drag region
// (double click toggles maximise) and the three caption buttons.
class WindowTitleBar : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowTitleBar)

public:
    explicit WindowTitleBar(QWidget* parent = nullptr);

protected:
    WindowTitleBar(bool withBrand, QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void minimizeWindow();
    void toggleMaximized();
    void requestClose();
};

// The same bar without mark and name, for pages outside the shell.
class SlimWindowTitleBar final : public WindowTitleBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlimWindowTitleBar)

public:
    explicit SlimWindowTitleBar(QWidget* parent = nullptr);
};

inline constexpr int kTitleBarHeight = 32;

} // namespace cf
