#include "app/router/router_view.h"

#include <QLabel>
#include <QSet>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>

#include "platform/router/reusable_page.h"
#include "ui/pages/page_focus.h"

namespace cf {

namespace {

QWidget* notFoundPage(const RouteState& route)
{
    auto* label = new QLabel(QStringLiteral("页面不存在：%1").arg(route.location));
    label->setObjectName(QStringLiteral("route-not-found"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

RouterView::RouterView(Router* router, PageFactory pages, ShellFactory shell, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
    , m_pageFactory(std::move(pages))
    , m_shellFactory(std::move(shell))
    , m_layout(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("router-view"));
    connect(router, &Router::stackChanged, this, &RouterView::sync);
    if (!router->stack().isEmpty())
        sync();
}

QWidget* RouterView::currentPage() const
{
    if (!m_router || m_router->stack().isEmpty())
        return nullptr;
    return m_pages.value(m_router->current().key);
}

QWidget* RouterView::build(const RouteState& route)
{
    QWidget* page = route.isNotFound() ? nullptr : m_pageFactory(route);
    if (!page)
        page = notFoundPage(route);
    if (route.inShell && !route.isNotFound()) {
        if (!m_shell.widget) {
            m_shell = m_shellFactory();
            m_layout->addWidget(m_shell.widget);
        }
        m_shell.pageArea->addWidget(page);
    } else {
        m_layout->addWidget(page);
    }
    return page;
}

void RouterView::adoptShownPage(const RouteState& top)
{
    if (m_pages.value(top.key) || top.isNotFound() || top.pattern != m_shown->pattern)
        return;
    QWidget* page = m_pages.value(m_shown->key);
    auto* reusable = dynamic_cast<ReusablePage*>(page);
    if (!reusable || !reusable->takeRoute(top))
        return;
    m_pages.remove(m_shown->key);
    m_pages.insert(top.key, page);
}

void RouterView::sync()
{
    if (!m_router)
        return;
    const QList<RouteState>& stack = m_router->stack();
    QSet<std::uint64_t> live;
    for (const RouteState& route : stack)
        live.insert(route.key);

    // The shown page whose entry was replaced by a new one of its own route
    // may go on showing it, keeping what the user has on screen.
    if (!stack.isEmpty() && m_shown && !live.contains(m_shown->key))
        adoptShownPage(stack.last());

    // Pages whose entries left the stack go.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!live.contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    for (const RouteState& route : stack) {
        if (!m_pages.value(route.key))
            m_pages.insert(route.key, build(route));
    }
    if (stack.isEmpty()) {
        m_shown.reset();
        return;
    }
    const RouteState& top = stack.last();
    const bool newEntry = !m_shown || m_shown->key != top.key;
    m_shown = Shown{top.key, top.pattern};
    QWidget* page = m_pages.value(top.key);
    if (top.inShell && !top.isNotFound()) {
        m_shell.pageArea->setCurrentWidget(page);
        m_layout->setCurrentWidget(m_shell.widget);
    } else {
        m_layout->setCurrentWidget(page);
    }
    if (newEntry)
        landFocus(page);
}

void RouterView::landFocus(QWidget* page)
{
    if (!page)
        return;
    // A page kept for a new entry of its own route keeps the user where
    // they are in it; any other page decides where the focus goes.
    if (page != m_focusedPage || !holdsFocus(page))
        landFocusOnPage(page);
    m_focusedPage = page;
    // What follows a navigation in the same turn (the dialog that led to it
    // closing, the page left going) may still move the focus: look again.
    QTimer::singleShot(0, page, [this, page = QPointer<QWidget>(page)] {
        if (page && page == currentPage() && !holdsFocus(page))
            landFocusOnPage(page);
    });
}

} // namespace cf
