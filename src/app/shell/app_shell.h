#pragma once

#include <QWidget>

#include "app/router/router_view.h"

class QStackedWidget;

namespace cf {

class AppSidebar;
class ProviderContainer;
class Router;
class WindowTitleBar;

// The frame of the pages inside the shell: the title bar across the top,
// the sidebar on the left and the page area on the scaffold background.
class AppShell final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppShell)

public:
    AppShell(Router* router, ProviderContainer& container, QWidget* parent = nullptr);

    QStackedWidget* pageArea() const { return m_pageArea; }
    AppSidebar* sidebar() const { return m_sidebar; }
    WindowTitleBar* titleBar() const { return m_titleBar; }

    // For RouterView: a new shell and its page area.
    static RouterView::ShellFactory factory(Router* router, ProviderContainer& container);

private:
    WindowTitleBar* m_titleBar;
    AppSidebar* m_sidebar;
    QStackedWidget* m_pageArea;
};

} // namespace cf
