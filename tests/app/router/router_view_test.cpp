#include <gmock/gmock.h>

#include <QLabel>
#include <QStackedWidget>

#include "app/router/router_view.h"
#include "platform/router/reusable_page.h"
#include "support/app_pages.h"
#include "support/run_task.h"

namespace cf {
namespace {

struct Fixture {
    Router router{appRoutes(), QStringLiteral("/auth"), nullptr};
    int pagesBuilt = 0;
    int shellsBuilt = 0;
    RouterView view{&router,
                    [this](const RouteState& route) -> QWidget* {
                        ++pagesBuilt;
                        auto* page = new QLabel(route.location);
                        page->setObjectName(QStringLiteral("page") + route.location);
                        return page;
                    },
                    [this] {
                        ++shellsBuilt;
                        auto* shell = new QWidget;
                        shell->setObjectName(QStringLiteral("shell"));
                        return RouterView::Shell{shell, new QStackedWidget(shell)};
                    }};
};

TEST(RouterView, TopLevelAndShellPagesAndOneShell)
{
    Fixture f;
    f.router.start();
    EXPECT_EQ(f.view.currentPage()->objectName(), QStringLiteral("page/auth"));
    EXPECT_EQ(f.shellsBuilt, 0);

    f.router.go(QStringLiteral("/home"));
    EXPECT_EQ(f.view.currentPage()->objectName(), QStringLiteral("page/home"));
    ASSERT_NE(f.view.shellWidget(), nullptr);
    EXPECT_TRUE(f.view.shellWidget()->isAncestorOf(f.view.currentPage()));

    f.router.go(QStringLiteral("/settings"));
    EXPECT_EQ(f.shellsBuilt, 1);
}

TEST(RouterView, APageUnderAPushedOneKeepsItsWidgetAndAPoppedPageGoes)
{
    Fixture f;
    f.router.start();
    f.router.go(QStringLiteral("/home"));
    QPointer<QWidget> home = f.view.currentPage();
    auto pushed = f.router.push(QStringLiteral("/settings"));
    QPointer<QWidget> settings = f.view.currentPage();
    EXPECT_EQ(settings->objectName(), QStringLiteral("page/settings"));
    f.router.pop();
    EXPECT_EQ(f.view.currentPage(), home.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(home);
    EXPECT_FALSE(settings);
    EXPECT_EQ(f.pagesBuilt, 3);
}

// A page of "/pre-meeting" that takes a new entry while it agrees to.
class TakingPage final : public QLabel, public ReusablePage {
public:
    bool takeRoute(const RouteState& route) override
    {
        if (!takes)
            return false;
        taken.append(route.location);
        return true;
    }

    bool takes = true;
    QStringList taken;
};

TEST(RouterView, AShownPageThatTakesItsRouteAgainStaysAndOthersAreBuiltAnew)
{
    Router router{appRoutes(), QStringLiteral("/home"), nullptr};
    int built = 0;
    RouterView view{&router,
                    [&built](const RouteState& route) -> QWidget* {
                        ++built;
                        if (route.pattern == QStringLiteral("/pre-meeting"))
                            return new TakingPage;
                        return new QLabel(route.location);
                    },
                    [] {
                        auto* shell = new QWidget;
                        return RouterView::Shell{shell, new QStackedWidget(shell)};
                    }};
    router.start();
    router.go(QStringLiteral("/pre-meeting"));
    QPointer<QWidget> first = view.currentPage();
    ASSERT_EQ(built, 2);

    router.go(QStringLiteral("/pre-meeting"));
    EXPECT_EQ(view.currentPage(), first.data());
    EXPECT_EQ(static_cast<TakingPage*>(first.data())->taken, QStringList{QStringLiteral("/pre-meeting")});
    EXPECT_EQ(built, 2);

    // One that declines is replaced, as is a page left for another route.
    static_cast<TakingPage*>(first.data())->takes = false;
    router.go(QStringLiteral("/pre-meeting"));
    QPointer<QWidget> second = view.currentPage();
    EXPECT_NE(second.data(), first.data());
    router.go(QStringLiteral("/home"));
    router.go(QStringLiteral("/pre-meeting"));
    EXPECT_NE(view.currentPage(), second.data());
    EXPECT_EQ(built, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
}

TEST(RouterView, UnknownLocationShowsTheNotFoundPage)
{
    Fixture f;
    f.router.go(QStringLiteral("/nowhere"));
    ASSERT_NE(f.view.currentPage(), nullptr);
    EXPECT_EQ(f.view.currentPage()->objectName(), QStringLiteral("route-not-found"));
    EXPECT_EQ(f.pagesBuilt, 0);
}

} // namespace
} // namespace cf
