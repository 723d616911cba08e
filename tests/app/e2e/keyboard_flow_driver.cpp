// Drives the real application (real window, real stand-in core) with the
// keyboard alone, from the first start's consent to a started meeting, and
// exits with 0 when every step held. Every key goes to the widget that holds
// the focus, as it would from a keyboard: Tab and Shift+Tab move, Space and
// Enter press, letters type. Nothing is clicked and no focus is set by hand,
// so a page that opens without focus, a button that ignores Enter or a row
// out of Tab order fails the run. Before that, the maximise caption button
// is pressed where no window manager answers it.

#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "e2e_driver.h"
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
    press(Qt::Key_Return);
    awaitLocation(QStringLiteral("/home"));
}

void prepareMeeting()
{
    need(QStringLiteral("home-cta-new-meeting"));
    tabTo(QStringLiteral("home-cta-new-meeting"));
    press(Qt::Key_Return);
    awaitLocation(QStringLiteral("/pre-meeting"));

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

    step("Enter on \"开始会议\" and in each consent dialog starts the meeting");
    startWithEnter();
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
