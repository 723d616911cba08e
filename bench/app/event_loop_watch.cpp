/*
 * Records what the GUI thread's event loop does while benches run, through application-wide event
 * filters and a dispatcher signal. FrameClock times each top-level window's update request, with
 * the paint and flush it contains, and counts which widgets paint. LoopLag measures how late a 100
 * ms tick fires. TimerCensus counts every timer firing and every other event type. Each watcher
 * keeps its own vectors and maps, reads its clocks through process_probe, and records only while
 * it exists or while it is installed; spreadOf and describe then reduce a list of durations to
 * nearest-rank percentiles and one text line.
 */
#include "event_loop_watch.h"

#include <algorithm>
#include <cmath>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

#include "process_probe.h"

namespace cf::bench {

// Sorts a copy and picks nearest-rank percentiles; empty input gives count 0 and zero for every
// other field.
Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    spread.count = values.size();
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction) {
        // The rank is ceil(fraction × n) − 1, e.g. 20 values give index 18 for p95 and index 9 for
        // p50; one value gives index 0 for every percentile.
        const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
        return values[std::min(index, values.size() - 1)];
    };
    spread.p50 = at(0.50);
    spread.p95 = at(0.95);
    spread.p99 = at(0.99);
    spread.max = values.back();
    // Counts the values above 16 ms.
    spread.over16 = static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [](double v) { return v > 16.0; }));
    return spread;
}

QString describe(const Spread& spread)
{
    return QStringLiteral("n=%1 p50=%2 p95=%3 p99=%4 max=%5 ms, over 16 ms: %6")
        .arg(spread.count)
        .arg(spread.p50, 0, 'f', 2)
        .arg(spread.p95, 0, 'f', 2)
        .arg(spread.p99, 0, 'f', 2)
        .arg(spread.max, 0, 'f', 2)
        .arg(spread.over16);
}

FrameClock::FrameClock()
{
    // Counts every time the dispatcher wakes from waiting for events.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, [this] { ++m_wakeUps; });
    QCoreApplication::instance()->installEventFilter(this);
}

FrameClock::~FrameClock()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

// A window paints and flushes a frame inside the handling of its update
// request, so the request is handed on from here and timed around.
bool FrameClock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        QString painter = QString::fromLatin1(watched->metaObject()->className());
        if (!watched->objectName().isEmpty())
            painter += QLatin1Char('#') + watched->objectName();
        ++m_painters[painter];
        return false;
    }
    // While a frame is being timed the same request passes through untouched, so the sendEvent
    // below does not time itself again.
    if (m_inFrame || event->type() != QEvent::UpdateRequest || !watched->isWidgetType()
        || !static_cast<QWidget*>(watched)->isWindow())
        return false;
    m_inFrame = true;
    const std::int64_t start = monotonicNs();
    const std::int64_t startCpu = threadCpuNs();
    // Delivers the update request now, so painting and flush happen inside the two clock readings.
    QCoreApplication::sendEvent(watched, event);
    m_frames.push_back(static_cast<double>(monotonicNs() - start) / 1e6);
    m_frameCpu.push_back(static_cast<double>(threadCpuNs() - startCpu) / 1e6);
    m_inFrame = false;
    // The event was already delivered above, so it is swallowed here to keep it from being handled
    // twice.
    return true;
}

LoopLag::LoopLag()
{
    m_timerId = startTimer(100, Qt::PreciseTimer);
    // A precise 100 ms timer; the first tick is due 100 ms after construction.
    m_dueNs = monotonicNs() + 100'000'000;
}

void LoopLag::timerEvent(QTimerEvent*)
{
    const std::int64_t now = monotonicNs();
    // Lateness is clamped at 0, e.g. a tick 130 ms after the previous one records 30 ms.
    m_late.push_back(std::max<double>(0.0, static_cast<double>(now - m_dueNs) / 1e6));
    // The next due time counts from this tick, so one stall is recorded once and does not carry
    // into later ticks.
    m_dueNs = now + 100'000'000;
}

TimerCensus::TimerCensus(const QObject* ignored)
    : m_ignored(ignored)
{
}

namespace {

// Names up to four links, receiver first, as "Class#name < Parent…".
QString ownerOf(const QObject* object)
{
    QStringList chain;
    for (const QObject* up = object; up && chain.size() < 4; up = up->parent()) {
        QString link = QString::fromLatin1(up->metaObject()->className());
        if (!up->objectName().isEmpty())
            link += QLatin1Char('#') + up->objectName();
        chain.append(link);
    }
    return chain.join(QStringLiteral(" < "));
}

QString typeName(Qt::TimerType type)
{
    switch (type) {
    case Qt::PreciseTimer:
        return QStringLiteral("precise");
    case Qt::CoarseTimer:
        return QStringLiteral("coarse");
    case Qt::VeryCoarseTimer:
        return QStringLiteral("very coarse");
    }
    return QStringLiteral("?");
}

} // namespace

bool TimerCensus::eventFilter(QObject* watched, QEvent* event)
{
    // Events of the ignored object are not counted at all.
    if (watched == m_ignored)
        return false;
    if (event->type() != QEvent::Timer) {
        ++m_otherEvents[event->type()];
        return false;
    }
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    // Timers are told apart by receiver and id, since ids alone can repeat across objects.
    Timer& timer = m_timers[{watched, id}];
    // Owner, interval and type are filled in on the first firing only; if the timer is no longer
    // registered then, the interval stays -1 and the type stays empty.
    if (timer.owner.isEmpty()) {
        timer.owner = ownerOf(watched);
        for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(watched)) {
            if (info.timerId == id) {
                timer.intervalMs = info.interval;
                timer.type = typeName(info.timerType);
            }
        }
    }
    // Firing times are wall-clock ms, which phaseText reduces to their phase within the second.
    timer.firedAtMs.push_back(QDateTime::currentMSecsSinceEpoch());
    return false;
}

} // namespace cf::bench
