#pragma once

// Watches the GUI thread's event loop for the application benches: how long
// each frame of a window takes, how long each turn of the loop is busy, and
// which timers fire.

#include <cstdint>
#include <map>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>

class QEvent;

namespace cf::bench {

// p50, p95, p99 and the largest of a set of durations in ms.
struct Spread {
    std::size_t count = 0;
    double p50 = 0;
    double p95 = 0;
    double p99 = 0;
    double max = 0;
    std::size_t over16 = 0;
};
Spread spreadOf(std::vector<double> values);
QString describe(const Spread& spread);

// Times every frame of the top-level windows: from the update request that
// starts the frame to the end of its painting and flush, and counts which
// widgets paint. Counts the event loop's wake-ups.
class FrameClock final : public QObject {
public:
    FrameClock();
    ~FrameClock() override;

    const std::vector<double>& frameMs() const { return m_frames; }
    // The GUI thread's CPU time in each frame: a frame much longer than its
    // CPU time waited for the processor, not for the application.
    const std::vector<double>& frameCpuMs() const { return m_frameCpu; }
    std::uint64_t wakeUps() const { return m_wakeUps; }
    // "class#key" of each widget that painted, with its paint count.
    const QHash<QString, int>& painters() const { return m_painters; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<double> m_frames;
    std::vector<double> m_frameCpu;
    std::uint64_t m_wakeUps = 0;
    QHash<QString, int> m_painters;
    bool m_inFrame = false;
};

// How late a 100 ms tick of the GUI thread comes: a late tick is a stall of
// the event loop that long (input and frames wait as long).
class LoopLag final : public QObject {
public:
    LoopLag();
    const std::vector<double>& lateMs() const { return m_late; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::vector<double> m_late;
    std::int64_t m_dueNs = 0;
    int m_timerId = 0;
};

// Every timer event and every other event the GUI thread delivers while it
// is installed, except those of `ignored`.
class TimerCensus final : public QObject {
public:
    explicit TimerCensus(const QObject* ignored);

    struct Timer {
        QString owner;  // class and key of the receiver and its parents
        int intervalMs = -1;
        QString type;
        std::vector<std::int64_t> firedAtMs;  // wall clock
    };
    const std::map<std::pair<const QObject*, int>, Timer>& timers() const { return m_timers; }
    const QHash<int, int>& otherEvents() const { return m_otherEvents; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QObject* m_ignored;
    std::map<std::pair<const QObject*, int>, Timer> m_timers;
    QHash<int, int> m_otherEvents;
};

} // namespace cf::bench
