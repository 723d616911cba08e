// Drives the real application (real window, real stand-in core) over every
// page at the smallest window (1024x600) and a large one (1920x1080), with
// the sizes in between where a page once went wrong, and exits with 0 when
// every check held. Each page at each size leaves a picture (CF_E2E_SHOTS)
// to look at; the checks hold what a picture showed wrong once: a login
// card that fits but scrolls, a cut placeholder, a button that jumps, rows
// under the floating bar, a proxy form out of line, cards that shift, a
// draft strip too narrow for its hint, a form showing below its bar. Its
// "scaled" phase runs at twice the scale, on a screen smaller than the
// smallest window: the window and every page stay on the screen.

#include <algorithm>
#include <cstdio>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QtTest/QTest>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "e2e_driver.h"
#include "features/postmeeting/ui/postmeeting_page.h"
#include "platform/router/router.h"
#include "support/run_task.h"
#include "ui/widgets/app_spinner.h"

namespace {

using namespace cf::e2e;

// Two sizes are checked: the smallest window and a large one. Pages that once went wrong at sizes
// in between get their own lists further down.
const QList<QSize> kSizes{{1024, 600}, {1920, 1080}};

// Finds the top-level widget whose object name is "app-window". It falls through to fail when no
// such window exists.
QWidget* mainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("app-window"))
            return top;
    }
    fail(QStringLiteral("no application window"));
}

// Each check runs after this resize, so the pages are measured at the size asked for and not at
// one still settling.
void resizeTo(const QSize& size)
{
    QWidget* window = mainWindow();
    window->resize(size);
    // The new size is awaited rather than assumed, because the window may take it only after later
    // events.
    if (!waitFor([&] { return window->size() == size; }))
        fail(QStringLiteral("the window did not take %1x%2").arg(size.width()).arg(size.height()));
    // Drains pending events after the resize, so the page's layouts have followed before any
    // picture or measurement.
    cf::test::drainEvents();
}

// One picture of the page at every size.
void atEverySize(const char* page)
{
    step(page);
    for (const QSize& size : kSizes) {
        resizeTo(size);
        snapshot(QStringLiteral("%1 at %2x%3").arg(QString::fromUtf8(page)).arg(size.width()).arg(size.height()));
    }
}

// Whether an animation of a widget that holds `widget` still runs (a field
// growing to fit its chips moves what lies below it).
bool animating(QWidget* widget)
{
    // The search starts at the parent, not at `widget` itself. An ancestor's running animation,
    // such as a growing chip field, still moves the widget.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        // Only animations parented directly to each ancestor are looked at. Deeper animations
        // belong to some other ancestor on the same walk.
        for (auto* animation : up->findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (animation->state() == QAbstractAnimation::Running)
                return true;
        }
    }
    return false;
}

QScrollArea* scrollAround(QWidget* widget)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        // The area must hold `widget` inside its content widget. Its own scroll bars, which are
        // not descendants of `widget()`, never count as scrolled content.
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(widget))
            return area;
    }
    return nullptr;
}

void expectNoVerticalScroll(const QString& key, const char* where)
{
    QScrollArea* area = scrollAround(need(key));
    // A scroll bar maximum above 0 means the content is taller than the viewport. With no
    // enclosing scroll area there is nothing to scroll, and the check passes.
    if (area && area->verticalScrollBar()->maximum() > 0)
        fail(QStringLiteral("%1 scrolls although it fits").arg(QString::fromUtf8(where)));
}

void expectPlaceholderFits(const QString& key)
{
    auto* field = need<QLineEdit>(key);
    QStyleOptionFrame option;
    // The style option is built the way the line edit builds its own, so `subElementRect` returns
    // the contents rectangle the field actually paints into.
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    // The line edit keeps two pixels of its own on each side.
    const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() - 4;
    if (field->fontMetrics().horizontalAdvance(field->placeholderText()) > room)
        fail(QStringLiteral("the placeholder of %1 is cut (%2 of %3 pixels)")
                 .arg(key)
                 .arg(field->fontMetrics().horizontalAdvance(field->placeholderText()))
                 .arg(room));
}

// The draft strip of the live meeting shows its hint whole: as wide and as
// high as its text, inside the strip and clear of the action row.
void expectDraftHintWhole(const QString& where)
{
    cf::test::drainEvents();
    auto* hint = need<QLabel>(QStringLiteral("draft-empty"));
    QWidget* window = mainWindow();
    // The hint's rectangle in window coordinates, so it can be compared with buttons that sit
    // under other parents.
    const QRect hintRect(hint->mapTo(window, QPoint(0, 0)), hint->size());
    const int textWidth = hint->fontMetrics().horizontalAdvance(hint->text());
    if (hint->width() < textWidth)
        fail(QStringLiteral("%1: the draft hint is %2 px wide for %3 px of text").arg(where).arg(hint->width()).arg(textWidth));
    // A visible region smaller than the label's own rect means a sibling or a parent clips part of
    // it.
    if (hint->height() < hint->fontMetrics().height() || hint->visibleRegion() != QRegion(hint->rect()))
        fail(QStringLiteral("%1: the draft hint is cut").arg(where));
    // Buttons that are not shown are skipped. Only the ones on screen can cover the hint.
    for (const char* key : {"meeting-mic-btn", "meeting-pause-btn", "meeting-end-btn"}) {
        const QWidget* button = findShown(QString::fromLatin1(key));
        if (button && QRect(button->mapTo(window, QPoint(0, 0)), button->size()).intersects(hintRect))
            fail(QStringLiteral("%1: the draft hint lies under %2").arg(where, QString::fromLatin1(key)));
    }
}

// Nothing of the pre-meeting form shows in the gap below its floating bar.
void expectFormEndsAtTheBar(const QString& where)
{
    cf::test::drainEvents();
    QWidget* window = mainWindow();
    QScrollArea* form = scrollAround(need(QStringLiteral("pre-meeting-title")));
    QWidget* bar = need(QStringLiteral("pre-meeting-floating-bar"));
    if (!form)
        fail(QStringLiteral("%1: the pre-meeting form does not scroll").arg(where));
    // The viewport's bottom edge is exclusive: the y of the first row below it, in window
    // coordinates.
    const int formBottom = form->viewport()->mapTo(window, QPoint(0, form->viewport()->height())).y();
    // `bottomLeft` is the last row inside the bar, so adding 1 makes it exclusive like
    // `formBottom`. For example, a bar of height 60 at y 0 gives 59 + 1 = 60.
    const int barBottom = bar->mapTo(window, bar->contentsRect().bottomLeft()).y() + 1;
    if (formBottom > barBottom)
        fail(QStringLiteral("%1: the form shows %2 px below the floating bar").arg(where).arg(formBottom - barBottom));
}

void onboardingPages()
{
    need(QStringLiteral("onboarding-intro"));
    atEverySize("onboarding intro");
    click(QStringLiteral("onboarding-consent-checkbox"));
    click(QStringLiteral("onboarding-intro-next"));
    need(QStringLiteral("onboarding-auth"));
    atEverySize("onboarding login");
    logIn(QStringLiteral("13800138022"));
    need(QStringLiteral("onboarding-background"));
    atEverySize("onboarding work terms");
    // The placeholder must fit at every size, because the field's width follows the window's.
    for (const QSize& size : kSizes) {
        resizeTo(size);
        expectPlaceholderFits(QStringLiteral("bg-terms"));
    }

    step("adding chips does not move \"完成设置\" sideways or make it jump back");
    QWidget* submit = need(QStringLiteral("bg-submit"));
    // The button's starting position in window coordinates. Each chip is compared against this
    // point and against the previous chip.
    const QPoint start = submit->mapTo(mainWindow(), QPoint(0, 0));
    QList<int> tops{start.y()};
    for (const QString& term : {QStringLiteral("KPI"), QStringLiteral("OKR"), QStringLiteral("ROI"), QStringLiteral("SaaS")}) {
        type(QStringLiteral("bg-terms"), term);
        click(QStringLiteral("terms-add"));
        need(QStringLiteral("terms-chip-") + term);
        cf::test::drainEvents();
        QWidget* field = need(QStringLiteral("bg-terms"));
        // The button is measured only once the field has stopped growing. A mid-animation reading
        // could look like a jump.
        if (!waitFor([&] { return !animating(field); }))
            fail(QStringLiteral("the chips' height animation did not end"));
        cf::test::drainEvents();
        tops << submit->mapTo(mainWindow(), QPoint(0, 0)).y();
    }
    if (submit->mapTo(mainWindow(), QPoint(0, 0)).x() != start.x())
        fail(QStringLiteral("\"完成设置\" moved sideways"));
    // The tops may stay level or grow, but never shrink. For example, tops 300, 320, 310 fail with
    // "-10".
    for (qsizetype i = 1; i < tops.size(); ++i) {
        if (tops[i] < tops[i - 1])
            fail(QStringLiteral("\"完成设置\" jumped up as a chip came: %1").arg(QString::number(tops[i] - tops[i - 1])));
    }
    click(QStringLiteral("bg-submit"));
    awaitLocation(QStringLiteral("/home"));
}

void shellPages()
{
    // Each route is opened through the router and awaited before pictures are taken, so every
    // picture shows the page that was asked for.
    for (const char* route : {"/home", "/meetings", "/todos", "/qa", "/settings", "/settings/recordings",
                              "/settings/migration", "/settings/network", "/importing"}) {
        router().go(QString::fromLatin1(route));
        awaitLocation(QString::fromLatin1(route));
        atEverySize(route);
    }
}

void proxyPortError()
{
    router().go(QStringLiteral("/settings/network"));
    click(QStringLiteral("proxy-panel-mode-http"));
    // The host and port are typed in the HTTP proxy mode, which the click just before selects.
    type(QStringLiteral("proxy-panel-host"), QStringLiteral("127.0.0.1"));
    // 99999 is above 65535, the largest TCP port, so the form shows its port error beside the
    // field.
    type(QStringLiteral("proxy-panel-port"), QStringLiteral("99999"));
    cf::test::drainEvents();
    QWidget* host = need(QStringLiteral("proxy-panel-host"));
    QWidget* port = need(QStringLiteral("proxy-panel-port"));
    atEverySize("the proxy form with a port error");
    // An error shown under the port field must not push the host field down. Both fields' tops are
    // compared in window coordinates.
    if (host->mapTo(mainWindow(), QPoint(0, 0)).y() != port->mapTo(mainWindow(), QPoint(0, 0)).y())
        fail(QStringLiteral("the host field drops out of line with the port field"));
}

void preMeetingWithParticipants()
{
    router().go(QStringLiteral("/pre-meeting"));
    need(QStringLiteral("pre-meeting-title"));
    // A long title fills the title field for the pictures of this page.
    type(QStringLiteral("pre-meeting-title"), QStringLiteral("产品路线图评审与下季度资源规划讨论会"));
    // Four rows make the form taller than the smallest window, so it has to scroll there.
    for (int i = 0; i < 4; ++i)
        click(QStringLiteral("pre-meeting-participant-add"));
    need(QStringLiteral("pre-meeting-participant-3-name"));
    atEverySize("the pre-meeting page with four participants");
    for (const QSize& size : kSizes) {
        resizeTo(size);
        expectFormEndsAtTheBar(QStringLiteral("the pre-meeting page at %1x%2").arg(size.width()).arg(size.height()));
    }

    step("the pre-meeting cards stay put as the scroll bar comes and goes");
    resizeTo({1280, 1080});
    QWidget* card = need(QStringLiteral("pre-meeting-participant-0-name"));
    QScrollArea* area = scrollAround(card);
    const auto cardLeft = [&] { return card->mapTo(mainWindow(), QPoint(0, 0)).x(); };
    // This is read before the window shrinks. The check needs a scroll bar at 600 high and none at
    // 1080.
    const bool scrolledTall = area && area->verticalScrollBar()->maximum() > 0;
    const int tallLeft = cardLeft();
    resizeTo({1280, 600});
    // Both conditions are required, so the comparison below really is between a page with a scroll
    // bar and one without.
    if (!area || area->verticalScrollBar()->maximum() == 0 || scrolledTall)
        fail(QStringLiteral("the page does not scroll at 600 and not at 1080 as the check needs"));
    // A card that keeps its x while the scroll bar appears shows that the scroll bar does not take
    // room from the content.
    if (cardLeft() != tallLeft)
        fail(QStringLiteral("the cards shift by %1 px as the scroll bar appears").arg(cardLeft() - tallLeft));
}

void meetingAndPostMeeting()
{
    startFromPreMeeting(kStepTimeoutMs, Consent::mustBeAsked);
    atEverySize("the meeting page");
    for (const QSize& size : kSizes) {
        resizeTo(size);
        expectDraftHintWhole(QStringLiteral("the meeting page at %1x%2").arg(size.width()).arg(size.height()));
    }
    click(QStringLiteral("meeting-end-btn"));
    if (!waitFor([] { return router().current().location.startsWith(QStringLiteral("/postmeeting/")); }))
        fail(QStringLiteral("the meeting did not end on its post-meeting page"));
    // Waits until the post-meeting page has its controller, so the pictures and measurements show
    // loaded content.
    need<cf::PostMeetingPage>(QStringLiteral("page-postmeeting"), [](cf::PostMeetingPage* p) { return p->controller() != nullptr; });
    need(QStringLiteral("postmeeting-title"));
    cf::test::drainEvents();
    atEverySize("the post-meeting page");
    step("a cut post-meeting title has used the room beside it");
    for (const QSize& size : {QSize(1024, 600), QSize(1270, 800)}) {
        resizeTo(size);
        auto* title = need<QLabel>(QStringLiteral("postmeeting-title"));
        if (title->toolTip().isEmpty())
            continue;  // shown whole
        QWidget* next = nullptr;
        // The first shown control of the three, in this order, is taken as the neighbour to the
        // title's right.
        for (const char* key : {"postmeeting-rename", "postmeeting-transcript-toggle", "postmeeting-qa-toggle"}) {
            if ((next = findShown(QString::fromLatin1(key))))
                break;
        }
        if (!next)
            fail(QStringLiteral("no control beside the post-meeting title"));
        // This is the space between the title's right edge and that control's left edge. For
        // example, next at 500 and a title at 100 that is 300 wide gives a gap of 100, which
        // fails.
        const int gap = next->mapTo(mainWindow(), QPoint(0, 0)).x() - title->mapTo(mainWindow(), QPoint(title->width(), 0)).x();
        if (gap > 40)
            fail(QStringLiteral("at %1 px the title is cut with %2 px to spare").arg(size.width()).arg(gap));
    }
    resizeTo({1270, 800});
    snapshot(QStringLiteral("the post-meeting page at 1270x800"));
}

void importForm()
{
    // QDir with an empty path stands for the current directory. The file lands there when TMPDIR
    // is unset.
    const QString file = QDir(qEnvironmentVariable("TMPDIR")).filePath(QStringLiteral("周会录音.wav"));
    QFile touch(file);
    if (!touch.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot make ") + file);
    // Writes the file so it exists for the file dialog to choose.
    touch.write(QByteArray(1024, '\0'));
    touch.close();
    router().go(QStringLiteral("/importing"));
    click(QStringLiteral("import-pick-button"));
    chooseInFileDialog(file);
    cf::test::drainEvents();
    step("the import form, scrolled to its end, leaves no text under the floating bar");
    QWidget* last = need(QStringLiteral("import-participant-empty"));
    QWidget* bar = need(QStringLiteral("import-floating-bar"));
    // Besides the two sizes of kSizes, three heights at 1280 wide are checked.
    for (const QSize& size : {QSize(1024, 600), QSize(1280, 710), QSize(1280, 760), QSize(1280, 800), QSize(1920, 1080)}) {
        resizeTo(size);
        snapshot(QStringLiteral("the import form at %1x%2").arg(size.width()).arg(size.height()));
        QScrollArea* area = scrollAround(last);
        // Scrolling to the maximum brings the form's last line as low as it ever goes. That is
        // where the floating bar could cover it.
        if (area)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        cf::test::drainEvents();
        snapshot(QStringLiteral("the import form at %1x%2, at its end").arg(size.width()).arg(size.height()));
        const int textBottom = last->mapTo(mainWindow(), QPoint(0, last->height())).y();
        const int barTop = bar->mapTo(mainWindow(), bar->contentsRect().topLeft()).y();
        if (textBottom > barTop)
            fail(QStringLiteral("at %1x%2 the form's last line lies under the floating bar")
                     .arg(size.width())
                     .arg(size.height()));
        // The scroll is reset to the top, so the next size's first picture starts from the top as
        // well.
        if (area)
            area->verticalScrollBar()->setValue(0);
    }
}

void loginPage()
{
    router().go(QStringLiteral("/settings"));
    // Logging out through the confirmation leads to the auth route, where the login page is laid
    // out alone.
    click(QStringLiteral("settings-logout"));
    click(QStringLiteral("settings-logout-confirm"));
    awaitLocation(QStringLiteral("/auth"));
    atEverySize("the login page");
    // As large as the default window, and as large as it is on a
    // 1440x800 display (10 less on each axis).
    for (const QSize& size : {QSize(1440, 800), QSize(1430, 790)}) {
        resizeTo(size);
        snapshot(QStringLiteral("the login page at %1x%2").arg(size.width()).arg(size.height()));
        expectNoVerticalScroll(QStringLiteral("login-card"), "the login page at the default window size");
    }
}

// Every shown control of the window lies inside it, or inside a scroll area
// that lies inside it and scrolls to it; the window lies inside the screen.
void expectAllOnScreen(const QString& where)
{
    QWidget* window = mainWindow();
    cf::test::drainEvents();
    const QRect area = window->screen()->availableGeometry();
    // frameGeometry includes the window frame. The whole frame must fit in the screen's available
    // area.
    if (!area.contains(window->frameGeometry()))
        fail(QStringLiteral("%1: the window spans %2,%3 %4x%5 of the screen's %6x%7")
                 .arg(where)
                 .arg(window->frameGeometry().x())
                 .arg(window->frameGeometry().y())
                 .arg(window->frameGeometry().width())
                 .arg(window->frameGeometry().height())
                 .arg(area.width())
                 .arg(area.height()));
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Widgets inside a scroll area may lie outside the window while scrolled away. They are
        // covered by the check of their scroll area.
        if (!widget->isVisible() || widget->size().isEmpty() || scrollAround(widget))
            continue;
        // Only buttons, line edits and scroll areas are checked: the things a user must reach.
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLineEdit*>(widget)
            && !qobject_cast<QScrollArea*>(widget))
            continue;
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!window->rect().contains(inWindow))
            fail(QStringLiteral("%1: %2 \"%3\" spans %4,%5 %6x%7 of a %8x%9 window")
                     .arg(where, QString::fromLatin1(widget->metaObject()->className()),
                          widget->objectName().isEmpty() ? widget->toolTip() : widget->objectName())
                     .arg(inWindow.x())
                     .arg(inWindow.y())
                     .arg(inWindow.width())
                     .arg(inWindow.height())
                     .arg(window->width())
                     .arg(window->height()));
    }
}

// Run with QT_SCALE_FACTOR=2 on the flow's 1920x1080 screen, 960x540
// logical pixels, smaller than the smallest window of the other phase.
void scaledScreen()
{
    step("at twice the scale the window, its caption buttons and the first-run pages stay on the screen");
    need(QStringLiteral("onboarding-intro"));
    expectAllOnScreen(QStringLiteral("the onboarding intro"));
    click(QStringLiteral("onboarding-consent-checkbox"));
    click(QStringLiteral("onboarding-intro-next"));
    need(QStringLiteral("login-phone"));
    snapshot(QStringLiteral("the login page at twice the scale"));
    expectAllOnScreen(QStringLiteral("the login page"));
    logIn(QStringLiteral("13800138022"));
    // The login may open the work-terms step or go straight to home. Both are accepted, and the
    // work terms are finished only when shown.
    if (!waitFor([] {
            return findShown(QStringLiteral("onboarding-background"))
                   || router().current().location == QStringLiteral("/home");
        }))
        fail(QStringLiteral("the login led neither to the work terms nor home"));
    if (findShown(QStringLiteral("onboarding-background"))) {
        expectAllOnScreen(QStringLiteral("the work terms"));
        finishWorkTerms(QStringLiteral("KPI"));
    }
    awaitLocation(QStringLiteral("/home"));
    for (const char* route : {"/home", "/meetings", "/todos", "/qa", "/settings", "/settings/recordings",
                              "/settings/migration", "/settings/network", "/importing", "/pre-meeting"}) {
        step(route);
        router().go(QString::fromLatin1(route));
        awaitLocation(QString::fromLatin1(route));
        cf::test::drainEvents();
        snapshot(QStringLiteral("%1 at twice the scale").arg(QString::fromLatin1(route)));
        expectAllOnScreen(QString::fromLatin1(route));
    }
    step("the pre-meeting page's actions float on screen over a form that scrolls");
    for (const char* key : {"pre-meeting-save-draft", "pre-meeting-start-btn"}) {
        QWidget* action = need(QString::fromLatin1(key));
        // The save and start actions must lie wholly inside the window even while the form behind
        // them scrolls.
        if (!mainWindow()->rect().contains(QRect(action->mapTo(mainWindow(), QPoint(0, 0)), action->size())))
            fail(QStringLiteral("%1 is off the window").arg(QString::fromLatin1(key)));
    }
    QScrollArea* form = scrollAround(need(QStringLiteral("pre-meeting-title")));
    // At 960x540 the form is expected to scroll. A form that fits would leave the floating-bar
    // check below with nothing to test.
    if (!form || form->verticalScrollBar()->maximum() == 0)
        fail(QStringLiteral("the pre-meeting form does not scroll at 960x540"));
    expectFormEndsAtTheBar(QStringLiteral("the pre-meeting page at twice the scale"));

    step("the meeting page and the post-meeting page at twice the scale");
    startFromPreMeeting();
    snapshot(QStringLiteral("the meeting page at twice the scale"));
    expectAllOnScreen(QStringLiteral("the meeting page"));
    expectDraftHintWhole(QStringLiteral("the meeting page at twice the scale"));
    click(QStringLiteral("meeting-end-btn"));
    if (!waitFor([] { return router().current().location.startsWith(QStringLiteral("/postmeeting/")); }))
        fail(QStringLiteral("the meeting did not end on its post-meeting page"));
    need<cf::PostMeetingPage>(QStringLiteral("page-postmeeting"),
                              [](cf::PostMeetingPage* p) { return p->controller() != nullptr; });
    need(QStringLiteral("postmeeting-title"));
    // Looked at once what it holds has loaded, where it shows one.
    waitFor([] {
        const QList<cf::AppSpinner*> spinners = mainWindow()->findChildren<cf::AppSpinner*>();
        return std::none_of(spinners.cbegin(), spinners.cend(), [](const QWidget* w) { return w->isVisible(); });
    });
    cf::test::drainEvents();
    snapshot(QStringLiteral("the post-meeting page at twice the scale"));
    expectAllOnScreen(QStringLiteral("the post-meeting page"));
    step("done");
}

void run()
{
    onboardingPages();
    shellPages();
    proxyPortError();
    preMeetingWithParticipants();
    meetingAndPostMeeting();
    importForm();
    loginPage();
    step("done");
}

} // namespace

int main(int argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    // Only the first argument is read. "scaled" selects the scaled phase; the scale factor itself
    // comes from the environment.
    const bool scaled = argc > 1 && QByteArray(argv[1]) == "scaled";
    return cf::launchConfera(app, [scaled](QWidget&) {
        // A zero-delay timer runs the flow from the event loop, after the launch callback has
        // returned.
        QTimer::singleShot(0, [scaled] {
            if (scaled)
                scaledScreen();
            else
                run();
            finish(0);
        });
    });
}
