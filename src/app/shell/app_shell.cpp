/*
 * Builds the window frame: a column with the title bar on top and, below it, a row holding the
 * sidebar and a stacked page area that takes all remaining space. The static factory wraps
 * construction in a callable that gives RouterView the new shell together with the stack its pages
 * go into.
 */
#include "app/shell/app_shell.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/shell/app_sidebar.h"
#include "ui/theme/app_theme.h"
#include "ui/window/window_title_bar.h"

namespace cf {

AppShell::AppShell(Router* router, ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_titleBar(new WindowTitleBar(this))
    , m_sidebar(new AppSidebar(router, container, this))
    , m_pageArea(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("app-shell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    m_pageArea->setObjectName(QStringLiteral("app-shell-page-area"));
    // Auto-fill is needed for the page area to paint the Window palette colour set below.
    m_pageArea->setAutoFillBackground(true);
    QPalette palette = m_pageArea->palette();
    palette.setColor(QPalette::Window, AppColorScheme::of().surface);
    m_pageArea->setPalette(palette);
    row->addWidget(m_pageArea, 1);
    column->addLayout(row, 1);
}

RouterView::ShellFactory AppShell::factory(Router* router, ProviderContainer& container)
{
    // Captures container by reference, so the container must outlive every call of the returned
    // factory.
    return [router, &container] {
        auto* shell = new AppShell(router, container);
        return RouterView::Shell{shell, shell->pageArea()};
    };
}

} // namespace cf
