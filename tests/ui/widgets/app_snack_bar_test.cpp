/*
 * Tests the snack bar system, in which a host attached to an area widget shows one bar at a time
 * and queues the rest, and static AppSnackBar calls find the host for a widget. The slots cover
 * width and placement, plain-text messages, host lookup and the root key, and calls made on hosts
 * that are gone. They also cover bars with actions that stay until pressed or dismissed, timeouts
 * on an injected fake clock, replacement of repeated messages, bars dropped with a deleted page,
 * lifting above marked controls and staying on top. initTestCase applies the theme before every
 * slot.
 */
#include "ui/widgets/app_snack_bar.h"

#include <chrono>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/fake_clock.h"
#include "ui/theme/app_theme.h"

namespace cf {

using namespace std::chrono_literals;

class AppSnackBarTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication* app = qApp;
        AppTheme::apply(*app, AppTheme::buildTheme());
    }

    void widthFollowsTheArea_data()
    {
        QTest::addColumn<int>("areaWidth");
        QTest::addColumn<int>("barWidth");
        // Each width is 48 px less than the area's up to a cap of 480: 400 gives 352, 528 gives
        // exactly 480, and anything wider stays at 480.
        QTest::newRow("narrow window") << 400 << 352;
        QTest::newRow("wide window") << 1200 << 480;
        QTest::newRow("exactly at the cap") << 528 << 480;
    }

    void widthFollowsTheArea()
    {
        QFETCH(int, areaWidth);
        QFETCH(int, barWidth);
        QWidget area;
        area.resize(areaWidth, 600);
        // The host exists before any bar is requested; show() then finds it from the area.
        AppSnackBarHost host(&area);
        area.show();
        AppSnackBar::show(&area, QStringLiteral("已保存"));
        AppSnackBar* bar = host.currentSnackBar();
        QVERIFY(bar);
        QCOMPARE(bar->surfaceRect().width(), barWidth);
        // Centred, floating 10 px above the bottom.
        const QRect surface = bar->surfaceRect().translated(bar->pos());
        QCOMPARE(surface.center().x(), QRect(0, 0, areaWidth, 600).center().x());
        // With a height of 600 the box ends at row 589, so bottom()+1 is 590.
        QCOMPARE(surface.bottom() + 1, 600 - 10);
    }

    void messageIsPlainText()
    {
        QWidget area;
        area.resize(800, 600);
        AppSnackBarHost host(&area);
        // error() adds an icon label, unlike show() in infoHasNoIcon.
        AppSnackBar::error(&area, QStringLiteral("<b>失败</b>"));
        auto* label = host.currentSnackBar()->findChild<QLabel*>(QStringLiteral("app-snackbar-message"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), QStringLiteral("<b>失败</b>"));
        QVERIFY(host.currentSnackBar()->findChild<QLabel*>(QStringLiteral("app-snackbar-icon")));
    }

    void infoHasNoIcon()
    {
        QWidget area;
        AppSnackBarHost host(&area);
        AppSnackBar::show(&area, QStringLiteral("提示"));
        QVERIFY(!host.currentSnackBar()->findChild<QLabel*>(QStringLiteral("app-snackbar-icon")));
    }

    void nearestHostWins()
    {
        QWidget root;
        // The root host registers under rootMessengerKey; the page host has no key.
        AppSnackBarHost rootHost(&root, &rootMessengerKey());
        auto* page = new QWidget(&root);
        AppSnackBarHost pageHost(page);
        auto* button = new QPushButton(page);
        // Lookup from a widget finds the nearest host above it, which is the page's host, not the
        // root's.
        QCOMPARE(AppSnackBarHost::of(button), &pageHost);
        QWidget stray;
        // A widget with no host above it, and null as well, fall back to the host holding the root
        // key.
        QCOMPARE(AppSnackBarHost::of(&stray), &rootHost);
        QCOMPARE(AppSnackBarHost::of(nullptr), &rootHost);
    }

    void rootKeyHasNoHostBeforeOrAfter()
    {
        // The key holds no host before a root host exists and again after that host is destroyed
        // at the end of the block.
        QVERIFY(!rootMessengerKey().currentState());
        {
            QWidget root;
            AppSnackBarHost host(&root, &rootMessengerKey());
            QCOMPARE(rootMessengerKey().currentState(), &host);
            // A holder of the key builds and queues on the current host.
            AppSnackBarHost* current = rootMessengerKey().currentState();
            // build() makes the bar for the host's area and showSnackBar hands it over; it is
            // current at once because nothing else is showing.
            current->showSnackBar(AppSnackBar::build(current->area(), QStringLiteral("来自根")));
            QCOMPARE(host.currentSnackBar()->message(), QStringLiteral("来自根"));
        }
        QVERIFY(!rootMessengerKey().currentState());
    }

    void showOnAGoneHostDropsTheMessage()
    {
        QPointer<AppSnackBarHost> messenger;
        {
            QWidget area;
            // The host is parented to area, so leaving the block deletes it and the QPointer
            // becomes null.
            messenger = new AppSnackBarHost(&area);
        }
        QVERIFY(!messenger);
        // Passes if these calls on a null host and a null widget return without crashing.
        AppSnackBar::showOn(messenger, QStringLiteral("迟到的消息"));
        AppSnackBar::errorOn(messenger, QStringLiteral("迟到的错误"));
        AppSnackBar::show(nullptr, QStringLiteral("无处可放"));
    }

    void showOnALiveHostQueues()
    {
        QWidget area;
        QPointer<AppSnackBarHost> messenger = new AppSnackBarHost(&area);
        AppSnackBar::successOn(messenger, QStringLiteral("已导出"));
        QCOMPARE(messenger->currentSnackBar()->type(), AppSnackBarType::success);
    }

    void inlineActionKeepsTheBarTrailingActionClosesIt()
    {
        QWidget area;
        area.resize(800, 600);
        AppSnackBarHost host(&area);
        int undoPresses = 0;
        int detailsPresses = 0;
        // Two actions make the bar persistent with a 5000 ms duration; the second action's button
        // keeps the bar, the first action's button closes it.
        AppSnackBar::show(&area, QStringLiteral("已删除"), AppSnackBarType::info,
                          AppSnackBarAction{QStringLiteral("撤销"), [&] { ++undoPresses; }},
                          AppSnackBarAction{QStringLiteral("详情"), [&] { ++detailsPresses; }});
        QPointer<AppSnackBar> bar = host.currentSnackBar();
        QVERIFY(bar);
        QCOMPARE(bar->durationMs(), 5000);
        QVERIFY(bar->isPersistent());

        QTest::mouseClick(bar->action2Button(), Qt::LeftButton);
        QCOMPARE(detailsPresses, 1);
        QCOMPARE(host.currentSnackBar(), bar.data());

        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        QCOMPARE(undoPresses, 1);
        // The first action closes the bar and nothing queued takes its place; the widget goes
        // later, so QTRY_VERIFY waits for the QPointer to clear.
        QVERIFY(!host.currentSnackBar());
        QTRY_VERIFY(!bar);
    }

    // Past the 5 s of a bar with an action on a fake clock, then the 3 s of
    // the next one.
    void persistentBarHoldsTheQueueUntilItsActionIsPressed()
    {
        test::FakeClock clock;
        QWidget area;
        area.resize(800, 600);
        // With the fake clock, timeouts advance only through clock.advance, so 5300 ms pass at
        // once and the same way every run.
        AppSnackBarHost host(&area, nullptr, clock.clock());
        AppSnackBar::show(&area, QStringLiteral("录音已暂停"), AppSnackBarType::info,
                          AppSnackBarAction{QStringLiteral("继续"), [] {}});
        AppSnackBar* first = host.currentSnackBar();
        AppSnackBar::show(&area, QStringLiteral("第二条"));
        QCOMPARE(host.queuedCount(), std::size_t{1});

        // 5300 ms is past the 5000 ms duration, yet the persistent bar stays and the queue waits.
        clock.advance(5300ms);
        QCOMPARE(host.currentSnackBar(), first);
        QCOMPARE(host.queuedCount(), std::size_t{1});

        QTest::mouseClick(first->actionButton(), Qt::LeftButton);
        QVERIFY(host.currentSnackBar());
        QCOMPARE(host.currentSnackBar()->message(), QStringLiteral("第二条"));
        QCOMPARE(host.queuedCount(), std::size_t{0});

        // The plain bar after it lasts 3000 ms: at 2999 ms it remains, at 3000 it closes.
        clock.advance(2999ms);
        QVERIFY(host.currentSnackBar());
        clock.advance(1ms);
        QVERIFY(!host.currentSnackBar());
    }

    // A bar closed before its time leaves no timeout behind to close the
    // next one early.
    void aBarClosedEarlyLeavesTheNextItsFullTime()
    {
        test::FakeClock clock;
        QWidget area;
        area.resize(800, 600);
        AppSnackBarHost host(&area, nullptr, clock.clock());
        AppSnackBar::show(&area, QStringLiteral("一"));
        AppSnackBar::show(&area, QStringLiteral("二"));
        // Closing the first bar at 2000 ms must cancel its timer; otherwise that timer would fire
        // at 3000 and close the second bar after only 1000 ms.
        clock.advance(2000ms);
        host.hideCurrentSnackBar();
        QCOMPARE(host.currentSnackBar()->message(), QStringLiteral("二"));

        clock.advance(2999ms);
        QVERIFY(host.currentSnackBar());
        clock.advance(1ms);
        QVERIFY(!host.currentSnackBar());
    }

    void persistentBarCanBeDismissed()
    {
        QWidget area;
        area.resize(800, 600);
        AppSnackBarHost host(&area);
        int retries = 0;
        // Queues a plain error, an error with a retry action and a plain message; hiding the first
        // bar puts the persistent one on screen.
        AppSnackBar::error(&area, QStringLiteral("保存失败"));
        AppSnackBar::show(&area, QStringLiteral("工作条款保存失败"), AppSnackBarType::error,
                          AppSnackBarAction{QStringLiteral("重试"), [&] { ++retries; }});
        AppSnackBar::show(&area, QStringLiteral("别的页面的消息"));
        host.hideCurrentSnackBar();
        QPointer<AppSnackBar> persistent = host.currentSnackBar();
        QVERIFY(persistent && persistent->isPersistent());
        QVERIFY(persistent->dismissButton());

        // Dismiss closes the bar without running retry, and the plain message that follows gets no
        // dismiss button.
        QTest::mouseClick(persistent->dismissButton(), Qt::LeftButton);
        QCOMPARE(retries, 0);
        QVERIFY(host.currentSnackBar());
        QCOMPARE(host.currentSnackBar()->message(), QStringLiteral("别的页面的消息"));
        QVERIFY(!host.currentSnackBar()->dismissButton());
        QTRY_VERIFY(!persistent);
    }

    // A bar whose buttons act on the page that asked goes with that page,
    // waiting or on screen; a plain message of that page still shows.
    void aBarWithActionsGoesWithThePageThatAsked()
    {
        QWidget area;
        area.resize(800, 600);
        AppSnackBarHost host(&area);
        auto* page = new QWidget(&area);
        // page asks for two action bars and a plain message, then area asks for one action bar;
        // the first is shown and three wait.
        AppSnackBar::success(page, QStringLiteral("已替换 3 处"), AppSnackBarAction{QStringLiteral("撤销"), [] {}},
                             AppSnackBarAction{QStringLiteral("加入热词"), [] {}});
        AppSnackBar::show(page, QStringLiteral("保存失败"), AppSnackBarType::error,
                          AppSnackBarAction{QStringLiteral("重试"), [] {}});
        AppSnackBar::show(page, QStringLiteral("未同意敏感信息处理，本次未启动转写"));
        AppSnackBar::show(&area, QStringLiteral("外壳的消息"), AppSnackBarType::info,
                          AppSnackBarAction{QStringLiteral("查看"), [] {}});
        QPointer<AppSnackBar> shown = host.currentSnackBar();
        QVERIFY(shown && shown->isPersistent());
        QCOMPARE(host.queuedCount(), std::size_t{3});

        // Deleting page drops its shown action bar and its waiting one; its plain message shows
        // next, and only the area's bar stays queued.
        delete page;
        QVERIFY(host.currentSnackBar());
        QCOMPARE(host.currentSnackBar()->message(), QStringLiteral("未同意敏感信息处理，本次未启动转写"));
        QCOMPARE(host.queuedCount(), std::size_t{1});
        QTRY_VERIFY(!shown);
    }

    void aRepeatedMessageReplacesTheOneWaiting()
    {
        QWidget area;
        area.resize(800, 600);
        AppSnackBarHost host(&area);
        // Each call queues the same error text with a retry that counts into its own counter.
        const auto failedRetry = [&area](int* presses) {
            AppSnackBar::show(&area, QStringLiteral("工作条款保存失败"), AppSnackBarType::error,
                              AppSnackBarAction{QStringLiteral("重试"), [presses] { ++*presses; }});
        };
        int firstPresses = 0;
        int secondPresses = 0;
        int thirdPresses = 0;
        AppSnackBar::show(&area, QStringLiteral("已保存"));
        // "已保存" is on screen; the second retry replaces the first in the queue, which stays at
        // one.
        failedRetry(&firstPresses);
        failedRetry(&secondPresses);
        QCOMPARE(host.queuedCount(), std::size_t{1});

        // The one on screen gives way as well, so a retry never stacks.
        host.hideCurrentSnackBar();
        // The repeat now replaces the same message on screen, leaving the queue empty, and only
        // the newest handler runs when pressed.
        failedRetry(&thirdPresses);
        QCOMPARE(host.queuedCount(), std::size_t{0});
        QTest::mouseClick(host.currentSnackBar()->actionButton(), Qt::LeftButton);
        QCOMPARE(firstPresses + secondPresses, 0);
        QCOMPARE(thirdPresses, 1);
        QVERIFY(!host.currentSnackBar());

        // Different messages still queue in order.
        AppSnackBar::show(&area, QStringLiteral("一"));
        AppSnackBar::show(&area, QStringLiteral("二"));
        // The same text with another type is not a repeat, so both stay queued behind "一".
        AppSnackBar::error(&area, QStringLiteral("二"));
        QCOMPARE(host.queuedCount(), std::size_t{2});
    }

    // A marked control under the bar's place lifts it while shown; one beside
    // the bar's place leaves it at the bottom.
    void barFloatsAboveMarkedControls_data()
    {
        QTest::addColumn<QRect>("control");
        QTest::addColumn<int>("bottom");
        // With the area 1000 wide, the 480 px bar spans x 260 to 740. The first control covers x
        // 500 to 700, so the bar ends 10 px above it at 540 − 10 = 530; the second starts at 760,
        // beside the bar, which stays at 600 − 10 = 590.
        QTest::newRow("under the bar") << QRect(500, 540, 200, 40) << 530;
        QTest::newRow("beside the bar") << QRect(760, 540, 90, 40) << 590;
    }

    void barFloatsAboveMarkedControls()
    {
        QFETCH(QRect, control);
        QFETCH(int, bottom);
        QWidget area;
        area.resize(1000, 600);
        AppSnackBarHost host(&area);
        auto* row = new QWidget(&area);
        row->setGeometry(control);
        keepSnackBarsAbove(row);
        area.show();
        AppSnackBar::show(&area, QStringLiteral("已保存"));
        AppSnackBar* bar = host.currentSnackBar();
        QCOMPARE(bar->surfaceRect().translated(bar->pos()).bottom() + 1, bottom);
        // Hiding the control drops the bar back to 590 and showing it lifts the bar again, with no
        // event processing in between.
        row->hide();
        QCOMPARE(bar->surfaceRect().translated(bar->pos()).bottom() + 1, 590);
        row->show();
        QCOMPARE(bar->surfaceRect().translated(bar->pos()).bottom() + 1, bottom);
    }

    void barStaysOnTopOfLaterPages()
    {
        QWidget area;
        area.resize(800, 600);
        AppSnackBarHost host(&area);
        area.show();
        AppSnackBar::show(&area, QStringLiteral("顶层"));
        auto* page = new QWidget(&area);
        page->setGeometry(area.rect());
        page->show();
        // A page added later becomes the last child; the bar must end up as the last child again,
        // drawn above the page, and QTRY lets that happen during event processing.
        QTRY_COMPARE(area.children().last(), static_cast<QObject*>(host.currentSnackBar()));
    }
};

} // namespace cf

// QTEST_MAIN creates the QApplication used by initTestCase.
QTEST_MAIN(cf::AppSnackBarTest)
#include "app_snack_bar_test.moc"
