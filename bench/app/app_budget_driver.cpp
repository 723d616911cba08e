// The real application (real window, real stand-in core) measured from the
// inside. One mode a run, each on the data folder APPDATA names:
//   seed-home <meetings>     a new user logs in and holds that many short meetings
//   seed-long <minutes>      a new user logs in and holds one meeting that long
//   home-memory              the logged-in user's home page: resident memory
//   post-memory              the longest meeting's minutes, then its transcript
//   idle <seconds>           the home page left alone: timers, wake-ups, CPU
//   live <minutes>           a new user's live meeting at speed 1: frame times
//                            and memory every 30 s
// Figures go to stdout as "name value" lines; a failure exits 1.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "e2e_driver.h"
#include "event_loop_watch.h"
#include "features/meeting/ui/final_pane_view.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "process_probe.h"
#include "support/core_test_hooks.h"

namespace {

using namespace cf::e2e;
using namespace cf::bench;

// The same login data is used by every mode that onboards a new user (seed-home, seed-long, live).
const QString kPhone = QStringLiteral("13800138000");
const QString kTerms = QStringLiteral("预算、KPI");
// The wait allowed for each step of starting a live meeting, longer than the default step timeout
// the other waits use.
constexpr int kLiveTimeoutMs = 45000;
// Meeting time of each seeded meeting of the home page.
constexpr std::int64_t kShortMeetingMs = 2 * 60'000;

// Filled in main before run starts; index 1 is the mode and index 2 the amount.
QStringList g_args;

cf::ProviderContainer& container()
{
    // Every provider read below goes through this one process-wide container, so the driver
    // reaches the same core the window uses.
    return cf::ProviderContainer::process();
}

std::shared_ptr<const cf::ConferaApiPort> port()
{
    return container().read(cf::apiPortProvider);
}

// Two decimals, flushed at once so each figure reaches a pipe before anything later can end the
// process.
void figure(const char* name, double value)
{
    std::printf("%s %.2f\n", name, value);
    std::fflush(stdout);
}

void line(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

void memoryFigures(const char* where)
{
    const MemoryFigures memory = readMemory();
    // Three lines share one prefix, e.g. where = "home" gives "home-rss-mb 123.4", "home-pss-mb …"
    // and "home-peak-rss-mb …".
    line(QStringLiteral("%1-rss-mb %2\n%1-pss-mb %3\n%1-peak-rss-mb %4")
             .arg(QString::fromLatin1(where))
             .arg(memory.rssMb, 0, 'f', 1)
             .arg(memory.pssMb, 0, 'f', 1)
             .arg(memory.peakRssMb, 0, 'f', 1));
}

// Lets the event loop run for `ms` without polling it.
void settle(int ms)
{
    // A nested loop, so timers, paints and core replies are still handled while the driver waits.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T>
QCoro::Task<void> keepResult(QCoro::Task<T> task, std::optional<T>& into, std::exception_ptr& error)
{
    try {
        into.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

// Turns a void task into one with a value, so awaitTask's optional has something to hold when it
// finishes.
QCoro::Task<bool> asTrue(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

template <typename T>
T awaitTask(QCoro::Task<T> task, const char* what, int timeoutMs = kStepTimeoutMs)
{
    std::optional<T> result;
    std::exception_ptr error;
    // Kept in a local so the running coroutine lives for as long as waitFor spins the loop below.
    QCoro::Task<void> driver = keepResult(std::move(task), result, error);
    // Ends as soon as either the value or an exception is in, or fails after timeoutMs.
    if (!waitFor([&] { return result.has_value() || error; }, timeoutMs))
        fail(QStringLiteral("%1 did not finish").arg(QString::fromLatin1(what)));
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            fail(QStringLiteral("%1 failed: %2").arg(QString::fromLatin1(what), QString::fromUtf8(e.what())));
        } catch (...) {
            fail(QStringLiteral("%1 failed").arg(QString::fromLatin1(what)));
        }
    }
    // Reached with result filled when neither the wait nor the task failed.
    return std::move(*result);
}

void awaitVoid(QCoro::Task<void> task, const char* what, int timeoutMs = kStepTimeoutMs)
{
    awaitTask(asTrue(std::move(task)), what, timeoutMs);
}

// A returning user lands on the home page.
void awaitHome()
{
    // Waits for either page so that a data folder without a login is reported at once instead of
    // waiting out the timeout.
    if (!waitFor([] { return findShown(QStringLiteral("onboarding-intro")) || findShown(QStringLiteral("home-greeting")); }))
        fail(QStringLiteral("neither the home page nor the onboarding came"));
    if (findShown(QStringLiteral("onboarding-intro")))
        fail(QStringLiteral("the user of this data folder is not logged in (seed it first)"));
    awaitLocation(QString::fromLatin1(cf::kHomeRoute));
    need(QStringLiteral("home-greeting"));
}

// Holds a meeting through the core's interface: started, run `meetingMs`
// ahead at once, ended; waits for its note. Its id.
QString holdMeeting(const QString& title, std::int64_t meetingMs)
{
    const auto core = port();
    const QString id = awaitTask(core->generateMeetingId(), "a meeting id");
    awaitTask(core->meetingStart(id, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt), "starting");
    // A negative return means the core could not run the meeting ahead.
    if (cf::test::burstMeeting(meetingMs) < 0)
        fail(QStringLiteral("the meeting %1 did not run").arg(title));
    // Ending gets 120 s, and the note gets up to 300 s below, because a long meeting's end and its
    // note take longer than one step.
    awaitVoid(core->meetingEndFast(id), "ending", 120000);
    // Each poll awaits hasNote itself, spinning a nested loop inside waitFor's loop.
    if (!waitFor([&] { return awaitTask(core->hasNote(id), "the note"); }, 300000))
        fail(QStringLiteral("no note for ") + title);
    return id;
}

// Notes are written only with the cloud features on, switched as a user does.
void enableCloudFeatures()
{
    router().go(QString::fromLatin1(cf::kSettingsRoute));
    // Waits until the switch is enabled, since clicking a disabled button does nothing.
    auto* cloud = need<QAbstractButton>(QStringLiteral("settings-cloud-features-enabled"),
                                        [](QAbstractButton* b) { return b->isEnabled(); });
    // Clicks only when it is off; clicking an already checked switch would turn the features off.
    if (!cloud->isChecked())
        cloud->click();
    // Checks the value the core stored, not the checkbox, so a click that never reached the core
    // fails here.
    if (!waitFor([&] { return awaitTask(port()->cloudFeaturesEnabled(), "reading the cloud switch"); }))
        fail(QStringLiteral("the cloud features were not stored as on"));
    router().go(QString::fromLatin1(cf::kHomeRoute));
}

void seedHome(int meetings)
{
    step("a new user logs in");
    onboardNewUser(kPhone, kTerms);
    // Lets the home page settle before the empty-home memory is taken, so later figures have a
    // baseline without meetings.
    settle(3000);
    memoryFigures("home-empty");
    enableCloudFeatures();
    step("meetings held");
    // Sets the core's speed factor to 1000 for the seeding runs; live sets it back to 1 for real
    // time.
    cf::test::setCoreSpeedFactor(1000);
    for (int index = 0; index < meetings; ++index)
        holdMeeting(QStringLiteral("第%1次项目周会").arg(index + 1), kShortMeetingMs);
    const QList<cf::Meeting> stored = awaitTask(port()->listMeetings(), "listing");
    // Reports the count the core lists, which shows whether every meeting was stored.
    figure("seeded-meetings", static_cast<double>(stored.size()));
}

void seedLong(int minutes)
{
    step("a new user logs in");
    onboardNewUser(kPhone, kTerms);
    enableCloudFeatures();
    step("a long meeting held");
    cf::test::setCoreSpeedFactor(1000);
    // Sets the meeting limit 60 minutes above the requested length, e.g. 90 minutes gives 150 ×
    // 60'000 = 9'000'000 ms.
    cf::test::setMeetingDurationLimit((minutes + 60) * 60'000LL);
    // The LL makes the minute-to-ms product 64-bit before it is passed as the meeting length.
    const QString id = holdMeeting(QStringLiteral("年度战略规划会"), minutes * 60'000LL);
    const QList<cf::TranscriptSegment> finals = awaitTask(port()->getFinalSegments(id), "the finals", 60000);
    figure("long-meeting-finals", static_cast<double>(finals.size()));
}

void homeMemory()
{
    step("home page");
    awaitHome();
    // Waits 5 s so start-up work after the home page appears is over before memory is read.
    settle(5000);
    memoryFigures("home");
    const QList<cf::Meeting> stored = awaitTask(port()->listMeetings(), "listing");
    figure("home-meetings", static_cast<double>(stored.size()));
}

void postMemory()
{
    awaitHome();
    settle(2000);
    memoryFigures("before-minutes");
    const QList<cf::Meeting> stored = awaitTask(port()->listMeetings(), "listing");
    if (stored.isEmpty())
        fail(QStringLiteral("no meeting to open"));
    // Takes the first listed meeting; after seed-long on its own data folder the list holds just
    // that one.
    const QString id = stored.first().id;
    step("the minutes of the long meeting");
    router().go(cf::postMeetingRoute(id));
    // The note view gets 60 s, since a long meeting's minutes take longer to render than a default
    // step.
    need(QStringLiteral("postmeeting-note-markdown"), {}, 60000);
    settle(5000);
    memoryFigures("minutes");
    step("its transcript");
    // Clicks only when unchecked, so an already open transcript is not closed.
    if (!isChecked(QStringLiteral("postmeeting-transcript-toggle")))
        click(QStringLiteral("postmeeting-transcript-toggle"));
    need(QStringLiteral("transcript-drawer"));
    // The drawer appears before its content, so the load is judged by its loading marker going
    // away.
    if (!waitFor([] { return !findShown(QStringLiteral("transcript-loading")); }, 60000))
        fail(QStringLiteral("the transcript did not load"));
    settle(5000);
    memoryFigures("minutes-transcript");
    const QList<cf::TranscriptSegment> finals = awaitTask(port()->getFinalSegments(id), "the finals", 60000);
    figure("minutes-finals", static_cast<double>(finals.size()));
}

// The widgets that painted most often.
void printPainters(const FrameClock& frames)
{
    // Turns the name-to-count hash into (count, name) pairs, sorts them by count, highest first,
    // and prints the first eight.
    QList<std::pair<int, QString>> painters;
    for (auto it = frames.painters().cbegin(); it != frames.painters().cend(); ++it)
        painters.append({it.value(), it.key()});
    std::sort(painters.begin(), painters.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, painter] : painters.mid(0, 8))
        line(QStringLiteral("painted %1 times: %2").arg(count).arg(painter));
}

// Every timer running on the objects under the application and its
// windows, fired or not; service timers outside that tree are not seen.
void printRunningTimers()
{
    // Walks the object tree breadth first from the application and each top-level window; the
    // index loop tolerates appends that a range-for would not.
    QList<QObject*> objects{qApp};
    for (QWidget* top : QApplication::topLevelWidgets())
        objects.append(top);
    for (qsizetype index = 0; index < objects.size(); ++index) {
        QObject* object = objects.at(index);
        for (QObject* child : object->children()) {
            // Child windows are skipped because topLevelWidgets already added them, so no object
            // is listed twice.
            if (!child->isWidgetType() || !static_cast<QWidget*>(child)->isWindow())
                objects.append(child);
        }
        // Lists the timers that are registered on this object now, whether or not they fired
        // during the idle wait.
        for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(object)) {
            line(QStringLiteral("running timer %1 interval=%2ms type=%3")
                     .arg(QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('#') + object->objectName())
                     .arg(info.interval)
                     .arg(static_cast<int>(info.timerType)));
        }
    }
}

// The spread of the sub-second part of a timer's firing times, e.g. firings at …1234 and …5250
// give "234..250"; a narrow range means the timer fires at a steady phase within each second.
QString phaseText(const std::vector<std::int64_t>& times)
{
    if (times.empty())
        return {};
    // 999 is the largest value at % 1000 can take, so any firing lowers it.
    int low = 999;
    int high = 0;
    for (std::int64_t at : times) {
        low = std::min(low, static_cast<int>(at % 1000));
        high = std::max(high, static_cast<int>(at % 1000));
    }
    return QStringLiteral("%1..%2").arg(low).arg(high);
}

void idle(int seconds)
{
    step("home page");
    awaitHome();
    settle(5000);
    step("left alone");
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setInterval(seconds * 1000);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The end timer is ignored so the timer that ends the wait is not counted among the idle
    // timers.
    TimerCensus census(&end);
    FrameClock frames;
    // Baselines are taken just before the wait starts, so the deltas below cover only the idle
    // window.
    const CpuFigures cpuBefore = processCpu();
    const CpuFigures mainBefore = threadCpu();
    const std::vector<ThreadFigures> threadsBefore = threadFigures();
    qApp->installEventFilter(&census);
    end.start();
    loop.exec();
    qApp->removeEventFilter(&census);
    const CpuFigures cpuAfter = processCpu();
    const CpuFigures mainAfter = threadCpu();
    const std::vector<ThreadFigures> threadsAfter = threadFigures();

    figure("idle-seconds", seconds);
    // Process CPU is user plus system time after minus before.
    figure("idle-process-cpu-ms", cpuAfter.userMs + cpuAfter.systemMs - cpuBefore.userMs - cpuBefore.systemMs);
    figure("idle-main-thread-cpu-ms", mainAfter.userMs + mainAfter.systemMs - mainBefore.userMs - mainBefore.systemMs);
    figure("idle-process-voluntary-switches", static_cast<double>(cpuAfter.voluntarySwitches - cpuBefore.voluntarySwitches));
    figure("idle-main-loop-wakeups", static_cast<double>(frames.wakeUps()));
    figure("idle-frames", static_cast<double>(frames.frameMs().size()));
    printPainters(frames);
    std::size_t fired = 0;
    for (const auto& [key, timer] : census.timers())
        fired += timer.firedAtMs.size();
    figure("idle-timer-events", static_cast<double>(fired));
    for (const auto& [key, timer] : census.timers()) {
        line(QStringLiteral("timer %1 interval=%2ms type=%3 fired=%4 phase-ms=%5")
                 .arg(timer.owner)
                 .arg(timer.intervalMs)
                 .arg(timer.type)
                 .arg(timer.firedAtMs.size())
                 .arg(phaseText(timer.firedAtMs)));
    }
    printRunningTimers();
    for (auto it = census.otherEvents().cbegin(); it != census.otherEvents().cend(); ++it)
        line(QStringLiteral("event type=%1 count=%2").arg(it.key()).arg(it.value()));
    // Threads are matched by id; a thread started during the wait has no before figures and is not
    // printed.
    for (const ThreadFigures& after : threadsAfter) {
        for (const ThreadFigures& before : threadsBefore) {
            if (before.tid != after.tid)
                continue;
            const double cpu = after.cpuMs - before.cpuMs;
            const long switches = after.voluntarySwitches - before.voluntarySwitches;
            // Only threads that used CPU or woke up are printed.
            if (cpu > 0 || switches > 0)
                line(QStringLiteral("thread %1 cpu-ms=%2 wakeups=%3")
                         .arg(QString::fromStdString(after.name))
                         .arg(cpu, 0, 'f', 0)
                         .arg(switches));
        }
    }
}

cf::FinalPaneView* startLiveMeeting()
{
    router().go(QString::fromLatin1(cf::kPreMeetingRoute));
    need(QStringLiteral("page-pre-meeting"));
    type(QStringLiteral("pre-meeting-title"), QStringLiteral("产品迭代评审"));
    click(QStringLiteral("pre-meeting-start-btn"));
    click(QStringLiteral("recording-consent-agree"));
    awaitLocation(QString::fromLatin1(cf::kMeetingRoute));
    // The sensitive consent shows only in some cases, so either it or the meeting page ends this
    // wait.
    if (!waitFor(
            [] {
                return findShown(QStringLiteral("sensitive-consent-confirm"))
                       || findShown(QStringLiteral("meeting-action-row"));
            },
            kLiveTimeoutMs))
        fail(QStringLiteral("neither the sensitive consent nor the meeting came"));
    if (findShown(QStringLiteral("sensitive-consent-confirm")))
        click(QStringLiteral("sensitive-consent-confirm"));
    need(QStringLiteral("meeting-action-row"), {}, kLiveTimeoutMs);
    cf::FinalPaneView* finals = nullptr;
    // The final list can come after the action row, so it is looked up again on each poll.
    waitFor([&] {
        finals = need(QStringLiteral("page-meeting"))->findChild<cf::FinalPaneView*>(QStringLiteral("final-list"));
        return finals != nullptr;
    });
    if (!finals)
        fail(QStringLiteral("the meeting page has no final list"));
    return finals;
}

void live(double minutes)
{
    step("a new user logs in");
    onboardNewUser(kPhone, kTerms);
    step("the meeting runs");
    cf::FinalPaneView* finals = startLiveMeeting();
    // Set after the meeting has started, so the live run goes at real time from here on.
    cf::test::setCoreSpeedFactor(1);
    const QAbstractItemModel* model = finals->model();
    FrameClock frames;
    LoopLag lag;
    QEventLoop loop;
    QTimer sample;
    sample.setInterval(30'000);
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    // Prints one sample line and returns (final rows, RSS), which the figures below take their
    // differences from.
    const auto sampleNow = [&] {
        const MemoryFigures memory = readMemory();
        line(QStringLiteral("sample t=%1s finals=%2 rss-mb=%3 pss-mb=%4")
                 .arg((QDateTime::currentMSecsSinceEpoch() - startedMs) / 1000)
                 .arg(model->rowCount())
                 .arg(memory.rssMb, 0, 'f', 1)
                 .arg(memory.pssMb, 0, 'f', 1));
        return std::make_pair(model->rowCount(), memory.rssMb);
    };
    const auto [startFinals, startRss] = sampleNow();
    std::pair<int, double> last{startFinals, startRss};
    QObject::connect(&sample, &QTimer::timeout, &loop, [&] {
        last = sampleNow();
        // Ends on the last sample within 1 s of the planned time, e.g. 5 minutes ends at the 300 s
        // sample, since 300 ≥ 299.
        if (QDateTime::currentMSecsSinceEpoch() - startedMs >= static_cast<qint64>(minutes * 60'000) - 1000)
            loop.quit();
    });
    // Shorter runs end on their own time rather than the next sample.
    QTimer::singleShot(static_cast<int>(minutes * 60'000), &loop, [&] {
        last = sampleNow();
        loop.quit();
    });
    sample.start();
    loop.exec();
    // The action row still being shown is taken as the meeting still running at the end of the
    // wait.
    if (!findShown(QStringLiteral("meeting-action-row")))
        fail(QStringLiteral("the meeting did not run to the end"));
    line(QStringLiteral("live-frames %1").arg(describe(spreadOf(frames.frameMs()))));
    line(QStringLiteral("live-frames-cpu %1").arg(describe(spreadOf(frames.frameCpuMs()))));
    line(QStringLiteral("live-loop-lag %1").arg(describe(spreadOf(lag.lateMs()))));
    // Frames are divided by the planned length, not by the measured one.
    figure("live-frames-per-second", static_cast<double>(frames.frameMs().size()) / (minutes * 60.0));
    printPainters(frames);
    figure("live-start-rss-mb", startRss);
    figure("live-end-rss-mb", last.second);
    figure("live-finals", last.first - startFinals);
    if (last.first > startFinals)
        figure("live-rss-mb-per-1000-finals", (last.second - startRss) * 1000.0 / (last.first - startFinals));

    // A few minutes give too few finals to tell the transcript's share from
    // warming up, so the meeting then runs 100 minutes ahead at once, twice;
    // the second step is the one without first-time costs.
    for (const char* name : {"burst1", "burst2"}) {
        step("the meeting runs 100 minutes ahead");
        if (cf::test::burstMeeting(100 * 60'000) < 0)
            fail(QStringLiteral("the meeting did not run ahead"));
        // Lets the finals of the burst reach the list before the sample is taken.
        settle(5000);
        const auto before = last;
        last = sampleNow();
        line(QStringLiteral("%1-finals %2").arg(QString::fromLatin1(name)).arg(last.first - before.first));
        if (last.first > before.first)
            line(QStringLiteral("%1-rss-mb-per-1000-finals %2")
                     .arg(QString::fromLatin1(name))
                     .arg((last.second - before.second) * 1000.0 / (last.first - before.first), 0, 'f', 2));
    }
}

void run()
{
    // A missing or non-numeric amount reads as 0, which the checks below reject for every mode
    // that needs one.
    const QString mode = g_args.value(1);
    const int amount = g_args.value(2).toInt();
    if (mode == QLatin1String("seed-home") && amount > 0)
        seedHome(amount);
    else if (mode == QLatin1String("seed-long") && amount > 0)
        seedLong(amount);
    else if (mode == QLatin1String("home-memory"))
        homeMemory();
    else if (mode == QLatin1String("post-memory"))
        postMemory();
    else if (mode == QLatin1String("idle") && amount > 0)
        idle(amount);
    else if (mode == QLatin1String("live") && g_args.value(2).toDouble() > 0)
        live(g_args.value(2).toDouble());
    else
        fail(QStringLiteral("usage: seed-home N | seed-long MINUTES | home-memory | post-memory | idle SECONDS | live MINUTES"));
}

} // namespace

int main(int argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    g_args = QCoreApplication::arguments();
    // The callback only queues run on the next loop turn, so it starts once the launch has
    // returned to the event loop; finish(0) follows once run returns.
    return cf::launchConfera(app, [](QWidget&) {
        QTimer::singleShot(0, [] {
            run();
            finish(0);
        });
    });
}
