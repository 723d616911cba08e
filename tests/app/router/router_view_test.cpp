#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "app/router/router_view.h"
#include "platform/router/reusable_page.h"
#include "ui/pages/page_focus.h"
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

// A page with a button that ends its part and a field; one that declares
// it lands in its field; its body is a stack whose first view (a "取消")
// gives way to the second.
class FocusPage final : public QWidget, public FocusLandingPage {
public:
    FocusPage(const QString& location, bool declares)
        : m_declares(declares)
    {
        setObjectName(QStringLiteral("page") + location);
        auto* column = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("开始会议"), this);
        button->setObjectName(QStringLiteral("page-start"));
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("page-field"));
        views = new QStackedWidget(this);
        cancel = new QPushButton(QStringLiteral("取消"), views);
        cancel->setObjectName(QStringLiteral("page-cancel"));
        views->addWidget(cancel);
        views->addWidget(new QLabel(QStringLiteral("会议中"), views));
        column->addWidget(views);
        column->addWidget(button);
        column->addWidget(field);
    }

    QWidget* focusLanding() const override { return m_declares ? field : nullptr; }

    QPushButton* button;
    QLineEdit* field;
    QStackedWidget* views;
    QPushButton* cancel;

private:
    bool m_declares;
};

// The shell puts a sidebar button first in the window's chain, where the
// focus goes when the toolkit finds nothing better.
struct FocusFixture {
    Router router{appRoutes(), QStringLiteral("/home"), nullptr};
    QPushButton* sidebar = nullptr;
    RouterView view{&router,
                    [](const RouteState& route) -> QWidget* {
                        return new FocusPage(route.location, route.pattern == QStringLiteral("/pre-meeting"));
                    },
                    [this] {
                        auto* shell = new QWidget;
                        auto* row = new QVBoxLayout(shell);
                        sidebar = new QPushButton(QStringLiteral("开始会议"), shell);
                        sidebar->setObjectName(QStringLiteral("sidebar-start"));
                        auto* area = new QStackedWidget(shell);
                        row->addWidget(sidebar);
                        row->addWidget(area);
                        return RouterView::Shell{shell, area};
                    }};
    QWidget elsewhere;

    FocusFixture()
    {
        router.start();
        view.resize(400, 300);
        view.show();
        elsewhere.show();
        activate(&view);
    }

    static void activate(QWidget* window)
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    FocusPage* page() const { return static_cast<FocusPage*>(view.currentPage()); }

    // Where the keys go: in the page shown, on what it declared.
    void expectLanded(QWidget* where)
    {
        test::drainEvents();
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, where) << (focused ? focused->objectName().toStdString() + " " +
                                                    focused->metaObject()->className()
                                              : "nothing");
        EXPECT_NE(focused, sidebar);
    }
};

TEST(RouterViewFocus, APageOpensInTheFieldItDeclaresOrOnItselfNeverOnTheSidebar)
{
    FocusFixture f;
    f.page()->button->setFocus(Qt::TabFocusReason);
    f.router.go(QStringLiteral("/pre-meeting"));
    f.expectLanded(f.page()->field);

    // The button pressed is disabled by its own work first: the toolkit
    // hands the focus down the chain to the sidebar before the page goes.
    f.page()->button->setFocus(Qt::TabFocusReason);
    f.page()->button->setEnabled(false);
    f.router.go(QStringLiteral("/meeting"));
    f.expectLanded(f.page());
}

TEST(RouterViewFocus, APageShownBehindADialogKeepsTheFocusWhenTheWindowComesBack)
{
    // A dialog holds the keys while the page changes, and the new page's
    // first view goes before the window is active again: the focus must
    // come back to the new page, not run down the chain to the sidebar.
    FocusFixture f;
    f.page()->button->setFocus(Qt::TabFocusReason);
    FocusFixture::activate(&f.elsewhere);
    f.router.go(QStringLiteral("/meeting"));
    f.page()->views->setCurrentIndex(1);
    FocusFixture::activate(&f.view);
    f.expectLanded(f.page());
}

} // namespace
} // namespace cf
