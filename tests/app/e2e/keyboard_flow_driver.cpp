// Drives the real application (real window, real stand-in core) with the
// keyboard alone, from the first start's consent to a started meeting and
// on through two more starts of a meeting, and exits with 0 when every step
// held. Every key goes to the widget that holds the focus, as it would from
// a keyboard: Tab and Shift+Tab move, Space and Enter press, letters type.
// Nothing is clicked and no focus is set by hand, so a page that opens
// without focus, a button that ignores Enter or a row out of Tab order
// fails the run. Before that, the maximise caption button is pressed where
// no window manager answers it. After every page change the focus must lie
// in the page shown, never on a control of the page left nor on the
// sidebar, where one Space would take the user elsewhere.

#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include "app/router/router_view.h"
#include "app/shell/app_sidebar.h"
#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "e2e_driver.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "support/run_task.h"
#include "ui/window/window_title_bar.h"

namespace {

using namespace cf::e2e;

constexpr int kMostTabStops = 60;

QWidget* mainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("app-window"))
            return top;
    }
    fail(QStringLiteral("no application window"));
}

// Where a key press lands: inside an open dialog its focus widget, else the
// focus widget of the window (also while no window manager activates it).
QWidget* keyTarget()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal->focusWidget() ? modal->focusWidget() : modal;
    QWidget* window = mainWindow();
    return window->focusWidget() ? window->focusWidget() : window;
}

QString focusedKey()
{
    QWidget* target = keyTarget();
    return target->hasFocus() || target->window()->focusWidget() == target ? target->objectName() : QString();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyTarget(), key, modifiers);
    QCoreApplication::processEvents();
}

void typeKeys(const QString& text)
{
    QTest::keyClicks(keyTarget(), text);
    QCoreApplication::processEvents();
}

// Fails unless the widget with `key` comes to hold the focus by itself.
void expectFocus(const QString& key)
{
    if (!waitFor([&] { return focusedKey() == key; }))
        fail(QStringLiteral("\"%1\" does not have the focus (\"%2\" has)").arg(key, focusedKey()));
}

// Presses Tab until `key` holds the focus; answers the keys passed on the way.
QStringList tabTo(const QString& key)
{
    QStringList passed;
    for (int stop = 0; stop < kMostTabStops; ++stop) {
        if (focusedKey() == key)
            return passed;
        press(Qt::Key_Tab);
        passed << focusedKey();
    }
    fail(QStringLiteral("Tab does not reach \"%1\"; it passes %2").arg(key, passed.join(QStringLiteral(", "))));
}

QWidget* shownPage()
{
    auto* view = mainWindow()->findChild<cf::RouterView*>(QStringLiteral("router-view"));
    if (!view)
        fail(QStringLiteral("no router view"));
    return view->currentPage();
}

QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    if (const auto* nav = qobject_cast<const cf::NavItem*>(widget))
        return QStringLiteral("the sidebar's \"%1\"").arg(nav->label());
    const QString name = widget->objectName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), name);
}

// The page now on screen holds the focus, on a widget that is shown: not a
// control of `left` (the page the user came from), not the sidebar, whose
// "开始会议" or navigation rows a Space would press.
void expectFocusLanded(const QString& location, const QWidget* left)
{
    awaitLocation(location);
    QWidget* page = nullptr;
    QWidget* focused = nullptr;
    const auto landed = [&] {
        page = shownPage();
        focused = keyTarget();
        return page && page->isVisible() && focused->isVisible() && (focused == page || page->isAncestorOf(focused));
    };

    if (!waitFor(landed)) {
        const QWidget* sidebar = mainWindow()->findChild<QWidget*>(QStringLiteral("app-sidebar"));
        QString where = describe(focused);
        if (sidebar && sidebar->isAncestorOf(focused))
            where += QStringLiteral(" on the sidebar");
        else if (left && left != page && left->isAncestorOf(focused))
            where += QStringLiteral(" of the page left");
        fail(QStringLiteral("at %1 the focus is on %2, outside the page shown").arg(location, where));
    }
}

// Space wherever the focus landed leaves the live meeting where it is.
void expectMeetingHoldsSpace()
{
    QWidget* page = shownPage();
    press(Qt::Key_Space);
    cf::test::drainEvents();
    if (router().current().location != QStringLiteral("/meeting") || shownPage() != page)
        fail(QStringLiteral("one Space on the live meeting took the user to %1").arg(router().current().location));
    expectFocusLanded(QStringLiteral("/meeting"), nullptr);
}

QWidget* captionButton(const QString& tooltip)
{
    for (cf::WindowButton* button : mainWindow()->findChildren<cf::WindowButton*>()) {
        if (button->isVisible() && button->toolTip() == tooltip)
            return button;
    }
    fail(QStringLiteral("no caption button \"%1\"").arg(tooltip));
}

void maximiseWithoutAWindowManager()
{
    QWidget* window = mainWindow();
    const QRect before = window->geometry();
    const QRect area = window->screen()->availableGeometry();
    if (before == area)
        fail(QStringLiteral("the window starts as large as the screen; nothing to see"));
    QWidget* maximise = captionButton(QStringLiteral("最大化"));
    QTest::mouseClick(maximise, Qt::LeftButton, {}, maximise->rect().center());
    if (!waitFor([&] { return window->geometry() == area; }))
        fail(QStringLiteral("maximised, the window is %1x%2, not the screen's %3x%4")
                 .arg(window->width())
                 .arg(window->height())
                 .arg(area.width())
                 .arg(area.height()));
    // Filled by the window itself, the same button gives the place back.
    if (captionButton(QStringLiteral("最大化")) != maximise)
        fail(QStringLiteral("maximised, the middle caption button changed its tooltip"));
    QTest::mouseClick(maximise, Qt::LeftButton, {}, maximise->rect().center());
    if (!waitFor([&] { return window->geometry() == before; }))
        fail(QStringLiteral("restored, the window did not get its place back"));
}

void consentAndLogIn()
{
    need(QStringLiteral("onboarding-intro"));
    tabTo(QStringLiteral("onboarding-consent-checkbox"));
    press(Qt::Key_Space);
    if (!waitFor([] { return isChecked(QStringLiteral("onboarding-consent-checkbox")); }))
        fail(QStringLiteral("Space did not tick the consent"));
    tabTo(QStringLiteral("onboarding-intro-next"));
    press(Qt::Key_Return);

    step("the login step opens in the phone field; Enter on the send button sends the code");
    need(QStringLiteral("onboarding-auth"));
    expectFocus(QStringLiteral("login-phone"));
    typeKeys(QStringLiteral("13800138011"));
    tabTo(QStringLiteral("login-send-sms"));
    press(Qt::Key_Return);
    need(QStringLiteral("login-expire-hint"));

    step("the focus waits in the code field; Enter there logs in");
    expectFocus(QStringLiteral("login-code"));
    typeKeys(codeFromOutbox());
    press(Qt::Key_Return);
}

void workTerms()
{
    need(QStringLiteral("onboarding-background"));
    expectFocus(QStringLiteral("bg-terms"));
    typeKeys(QStringLiteral("KPI"));
    press(Qt::Key_Return);
    need(QStringLiteral("terms-chip-KPI"));
    tabTo(QStringLiteral("bg-submit"));
    QWidget* onboarding = shownPage();
    press(Qt::Key_Return);
    expectFocusLanded(QStringLiteral("/home"), onboarding);
}

void prepareMeeting()
{
    need(QStringLiteral("home-cta-new-meeting"));
    tabTo(QStringLiteral("home-cta-new-meeting"));
    QWidget* home = shownPage();
    press(Qt::Key_Return);
    expectFocusLanded(QStringLiteral("/pre-meeting"), home);

    step("the pre-meeting page opens in the title field");
    expectFocus(QStringLiteral("pre-meeting-title"));
    typeKeys(QStringLiteral("Weekly sync"));

    step("a participant added with the keyboard is typed into, in view, and Tab goes through it before the bottom buttons");
    tabTo(QStringLiteral("pre-meeting-participant-add"));
    press(Qt::Key_Space);
    expectFocus(QStringLiteral("pre-meeting-participant-0-name"));
    typeKeys(QStringLiteral("Li Lei"));
    QWidget* row = need(QStringLiteral("pre-meeting-participant-0"));
    QWidget* bar = need(QStringLiteral("pre-meeting-floating-bar"));
    const auto rowClear = [&] {
        const QWidget* top = row->window();
        const int rowBottom = row->mapTo(top, QPoint(0, row->height())).y();
        const int barTop = bar->mapTo(top, bar->contentsRect().topLeft()).y();
        return rowBottom <= barTop;
    };
    if (!waitFor(rowClear))
        fail(QStringLiteral("the new participant row lies under the floating bar"));
    const QStringList passed = tabTo(QStringLiteral("pre-meeting-start-btn"));
    const qsizetype role = passed.indexOf(QStringLiteral("pre-meeting-participant-0-role"));
    const qsizetype save = passed.indexOf(QStringLiteral("pre-meeting-save-draft"));
    if (role < 0 || save < 0 || role > save)
        fail(QStringLiteral("Tab does not pass the new row before the bottom buttons: %1")
                 .arg(passed.join(QStringLiteral(", "))));
}

void startWithEnter()
{
    QWidget* preMeeting = shownPage();
    press(Qt::Key_Return);
    // With the cloud features switched off the pre-meeting page says so
    // first, and the keyboard takes "仍然开始"; the recording consent comes
    // next, and no consent to cloud processing for a meeting without it.
    need(QStringLiteral("meeting-cloud-settings-continue"));
    expectFocus(QStringLiteral("meeting-cloud-settings-confirm"));
    tabTo(QStringLiteral("meeting-cloud-settings-continue"));
    press(Qt::Key_Return);
    if (!waitFor([] { return !findShown(QStringLiteral("meeting-cloud-settings-continue")); }))
        fail(QStringLiteral("the cloud-features dialog stays open"));
    need(QStringLiteral("recording-consent-agree"));
    expectFocus(QStringLiteral("recording-consent-agree"));
    press(Qt::Key_Return);
    need(QStringLiteral("meeting-action-row"));
    if (findShown(QStringLiteral("sensitive-consent-confirm")))
        fail(QStringLiteral("the consent to cloud processing was asked for a meeting without the cloud"));
    expectFocusLanded(QStringLiteral("/meeting"), preMeeting);
    expectMeetingHoldsSpace();
}

// "结束会议" reached with Tab and pressed with Enter opens the meeting's
// post-meeting page, with the focus in it.
void endMeeting()
{
    QWidget* meeting = shownPage();
    tabTo(QStringLiteral("meeting-end-btn"));
    press(Qt::Key_Return);
    if (!waitFor([] { return router().current().location.startsWith(QStringLiteral("/postmeeting/")); }))
        fail(QStringLiteral("the meeting did not end on its post-meeting page"));
    need(QStringLiteral("postmeeting-new-meeting"));
    expectFocusLanded(router().current().location, meeting);
}

// From the pre-meeting page: a title typed, "开始会议" pressed with Enter,
// and each dialog that comes answered with the keyboard; the live meeting
// opens with the focus in it, and Space there leaves it running.
void startTitled(const QString& title, bool cloudOff)
{
    QWidget* preMeeting = shownPage();
    expectFocus(QStringLiteral("pre-meeting-title"));
    typeKeys(title);
    tabTo(QStringLiteral("pre-meeting-start-btn"));
    press(Qt::Key_Return);
    const QString continueKey = QStringLiteral("meeting-cloud-settings-continue");
    const QString recordingKey = QStringLiteral("recording-consent-agree");
    const QString sensitiveKey = QStringLiteral("sensitive-consent-confirm");
    const QString rowKey = QStringLiteral("meeting-action-row");
    for (int dialogs = 0; dialogs < 4; ++dialogs) {
        if (!waitFor([&] {
                return findShown(continueKey) || findShown(recordingKey) || findShown(sensitiveKey)
                       || (findShown(rowKey) && !QApplication::activeModalWidget());
            }))
            fail(QStringLiteral("neither a dialog nor the meeting came"));
        if (findShown(continueKey)) {
            if (!cloudOff)
                fail(QStringLiteral("the cloud features were said to be off while they are on"));
            tabTo(continueKey);
        } else if (findShown(recordingKey)) {
            expectFocus(recordingKey);
        } else if (findShown(sensitiveKey)) {
            tabTo(sensitiveKey);
        } else {
            break;
        }
        const QWidget* dialog = QApplication::activeModalWidget();
        press(Qt::Key_Return);
        if (!waitFor([&] { return QApplication::activeModalWidget() != dialog; }))
            fail(QStringLiteral("a dialog stays open after Enter"));
    }
    expectFocusLanded(QStringLiteral("/meeting"), preMeeting);
    expectMeetingHoldsSpace();
}

// Shift+Tab from the page back to the sidebar's navigation row `label`.
void tabBackToNav(const QString& label)
{
    for (int stop = 0; stop < kMostTabStops; ++stop) {
        if (const auto* nav = qobject_cast<const cf::NavItem*>(keyTarget()); nav && nav->label() == label)
            return;
        press(Qt::Key_Tab, Qt::ShiftModifier);
    }
    fail(QStringLiteral("Shift+Tab does not reach the sidebar's \"%1\"").arg(label));
}

QCoro::Task<bool> storeCloudFeaturesOn()
{
    co_await port()->setCloudFeaturesEnabled(true);
    co_return true;
}

void run()
{
    step("without a window manager the maximise button fills the screen and gives the place back");
    maximiseWithoutAWindowManager();
    mainWindow()->activateWindow();

    step("the consent ticked with Space and confirmed with Enter");
    consentAndLogIn();

    step("the work-terms step opens in the term field; Enter adds, Enter on the button finishes");
    workTerms();

    step("the user switches the cloud features off");
    switchCloudFeaturesOff();

    step("the home page's new-meeting card opens with Enter");
    prepareMeeting();

    step("Enter on \"开始会议\" and in each consent dialog starts the meeting, which keeps the focus");
    startWithEnter();

    step("the meeting ended with the keyboard opens the post-meeting page with the focus in it");
    endMeeting();

    step("the post-meeting page's \"新会议 →\" opens the pre-meeting page in its title; the meeting started keeps the focus");
    {
        QWidget* postMeeting = shownPage();
        tabTo(QStringLiteral("postmeeting-new-meeting"));
        press(Qt::Key_Return);
        expectFocusLanded(QStringLiteral("/pre-meeting"), postMeeting);
    }
    startTitled(QStringLiteral("Second sync"), true);
    endMeeting();

    step("with the cloud on, home's \"新会议 →\", a title and \"开始会议\" start a meeting that keeps the focus");
    awaitTask(storeCloudFeaturesOn(), "switching the cloud features on");
    {
        QWidget* postMeeting = shownPage();
        tabBackToNav(QStringLiteral("首页"));
        press(Qt::Key_Return);
        expectFocusLanded(QStringLiteral("/home"), postMeeting);
        QWidget* home = shownPage();
        tabTo(QStringLiteral("home-cta-new-meeting"));
        press(Qt::Key_Return);
        expectFocusLanded(QStringLiteral("/pre-meeting"), home);
    }
    startTitled(QStringLiteral("Third sync"), false);
}

} // namespace

int main(int argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    return cf::launchConfera(app, [](QWidget&) {
        QTimer::singleShot(0, [] {
            run();
            finish(0);
        });
    });
}
