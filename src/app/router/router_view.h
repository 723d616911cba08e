#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "platform/router/router.h"

class QStackedLayout;
class QStackedWidget;

namespace cf {

// Shows the router's current page. Pages are built when their entry enters
// the stack and kept while it stays there, so a page under a pushed one
// keeps its state; a shown page that takes a new entry of its own route
// (ReusablePage) keeps it as well. Pages of shell routes sit inside one
// shell (sidebar and title bar) that stays in place while they change.
class RouterView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouterView)

public:
    using PageFactory = std::function<QWidget*(const RouteState& route)>;

    struct Shell {
        QWidget* widget;
        QStackedWidget* pageArea;  // where the shell's pages go
    };
    using ShellFactory = std::function<Shell()>;

    RouterView(Router* router, PageFactory pages, ShellFactory shell, QWidget* parent = nullptr);

    // The page widget of a stack entry, if it is built.
    QWidget* pageFor(std::uint64_t key) const { return m_pages.value(key); }
    QWidget* currentPage() const;
    QWidget* shellWidget() const { return m_shell.widget; }

private:
    void sync();
    void adoptShownPage(const RouteState& top);
    // Puts the keyboard focus on a page a navigation has just shown.
    void landFocus(QWidget* page);
    QWidget* build(const RouteState& route);

    struct Shown {
        std::uint64_t key;
        QString pattern;
    };

    QPointer<Router> m_router;
    PageFactory m_pageFactory;
    ShellFactory m_shellFactory;
    QStackedLayout* m_layout;
    Shell m_shell{nullptr, nullptr};
    QHash<std::uint64_t, QPointer<QWidget>> m_pages;
    // The entry whose page the last sync put on screen.
    std::optional<Shown> m_shown;
    // The page that was last given the focus.
    QPointer<QWidget> m_focusedPage;
};

} // namespace cf
