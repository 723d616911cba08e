/*
 * Keeps the core's clock and two queues of pending jobs, served by a detached thread that hands
 * each job to the worker when it falls due. The clock is baseMs plus the steady time elapsed since
 * baseSteady times the speed, or a fixed manual value. Timers are keyed by clock milliseconds,
 * while simulated work is keyed by steady time, so work still completes while a manual clock
 * stands still. A timer's key and its job are stored apart, so cancel drops only the job. On a
 * manual clock the thread leaves timers alone, and advanceManualClock runs them one at a time,
 * waiting for each.
 */
#include "runtime/scheduler.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/runtime.h"

namespace cfcore {

namespace {

using Steady = std::chrono::steady_clock;

std::int64_t systemNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct Scheduler::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool threadStarted = false;

    double speed = 1.0;
    // The clock reads baseMs at the steady instant baseSteady; setSpeedFactor moves both together.
    std::int64_t baseMs = systemNowMs();
    Steady::time_point baseSteady = Steady::now();
    bool manual = false;
    std::int64_t manualNowMs = 0;

    std::uint64_t nextId = 1;
    // Due time and id of each timer; the jobs of those not cancelled.
    std::map<std::pair<std::int64_t, std::uint64_t>, std::uint64_t> timers;
    std::unordered_map<std::uint64_t, std::function<void()>> timerJobs;
    std::map<std::pair<Steady::time_point, std::uint64_t>, std::function<void()>> work;
    // Makes work due times non-decreasing. Suppose A (500 ms) is handed in at t and B (100 ms) at
    // t+10. B is due at max(t+110, t+500) = t+500, and its larger id puts it after A.
    Steady::time_point lastWorkDue = Steady::time_point::min();

    std::int64_t nowLocked() const
    {
        if (manual)
            return manualNowMs;
        const auto elapsed = std::chrono::duration<double, std::milli>(Steady::now() - baseSteady).count();
        // Example: at speed 2, 1500 real ms after baseSteady the clock reads baseMs + 3000.
        return baseMs + static_cast<std::int64_t>(elapsed * speed);
    }

    Steady::time_point workDoneAt(std::int64_t durationMs) const
    {
        // A negative duration counts as 0. At speed 4, 1000 ms of work takes 250 real ms.
        const double realMs = static_cast<double>(std::max<std::int64_t>(durationMs, 0)) / speed;
        return Steady::now()
               + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::milli>(realMs));
    }

    Steady::time_point steadyTimeOf(std::int64_t atMs) const
    {
        // The inverse of nowLocked: the steady instant at which the clock will read atMs. For
        // example, at speed 2, baseMs + 3000 maps to baseSteady + 1500 ms.
        const double realMs = static_cast<double>(atMs - baseMs) / speed;
        return baseSteady + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::milli>(realMs));
    }

    void runTimer(std::uint64_t id)
    {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex);
            auto it = timerJobs.find(id);
            // A missing job means the timer was cancelled after its key was taken off the queue.
            if (it == timerJobs.end())
                return;
            job = std::move(it->second);
            timerJobs.erase(it);
        }
        // The job runs unlocked, so it can set or cancel timers itself.
        job();
    }

    void loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            const Steady::time_point now = Steady::now();
            while (!work.empty() && work.begin()->first.first <= now) {
                // Jobs are only queued on the worker here; they run there, not on this thread.
                runOnWorker(std::move(work.begin()->second));
                work.erase(work.begin());
            }
            if (!manual) {
                const std::int64_t nowMs = nowLocked();
                while (!timers.empty() && timers.begin()->first.first <= nowMs) {
                    const std::uint64_t id = timers.begin()->second;
                    timers.erase(timers.begin());
                    // The job is looked up only when the worker runs runTimer, so a cancel in the
                    // meantime still stops it.
                    runOnWorker([this, id] { runTimer(id); });
                }
            }
            std::optional<Steady::time_point> next;
            if (!work.empty())
                next = work.begin()->first.first;
            if (!manual && !timers.empty()) {
                const Steady::time_point due = steadyTimeOf(timers.begin()->first.first);
                next = next ? std::min(*next, due) : due;
            }
            // Notifies from runAt, runAfterWork or a clock change end the wait early. Each pass
            // recomputes what is due.
            if (next)
                wake.wait_until(lock, *next);
            else
                wake.wait(lock);
        }
    }

    void ensureThreadLocked()
    {
        if (threadStarted)
            return;
        // The caller holds the mutex. The State is never destroyed, so the detached thread's this
        // stays valid.
        threadStarted = true;
        // Lives as long as the process, like the worker.
        std::thread([this] { loop(); }).detach();
    }
};

Scheduler& Scheduler::instance()
{
    static Scheduler* scheduler = new Scheduler;
    return *scheduler;
}

Scheduler::Scheduler()
    : m_state(new State)
{
}

std::int64_t Scheduler::nowMs()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->nowLocked();
}

Scheduler::TimerId Scheduler::runAt(std::int64_t atMs, std::function<void()> job)
{
    std::lock_guard lock(m_state->mutex);
    const std::uint64_t id = m_state->nextId++;
    m_state->timers.emplace(std::make_pair(atMs, id), id);
    m_state->timerJobs.emplace(id, std::move(job));
    m_state->ensureThreadLocked();
    m_state->wake.notify_all();
    return id;
}

Scheduler::TimerId Scheduler::runAfter(std::int64_t delayMs, std::function<void()> job)
{
    // A negative delay runs the job as soon as the thread sees it.
    return runAt(nowMs() + std::max<std::int64_t>(delayMs, 0), std::move(job));
}

void Scheduler::cancel(TimerId id)
{
    // Ids start at 1, so 0 never names a timer.
    if (id == 0)
        return;
    std::lock_guard lock(m_state->mutex);
    // Only the job is dropped; the timer's key stays queued until it falls due, and runTimer then
    // finds nothing.
    m_state->timerJobs.erase(id);
}

void Scheduler::runAfterWork(std::int64_t durationMs, std::function<void()> job)
{
    std::lock_guard lock(m_state->mutex);
    const Steady::time_point due = std::max(m_state->workDoneAt(durationMs), m_state->lastWorkDue);
    m_state->lastWorkDue = due;
    m_state->work.emplace(std::make_pair(due, m_state->nextId++), std::move(job));
    m_state->ensureThreadLocked();
    m_state->wake.notify_all();
}

Steady::time_point Scheduler::workDoneAt(std::int64_t durationMs)
{
    std::lock_guard lock(m_state->mutex);
    return m_state->workDoneAt(durationMs);
}

double Scheduler::speedFactor()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->speed;
}

void Scheduler::setSpeedFactor(double factor)
{
    // Written as !(factor > 0.0) so that NaN is refused as well as zero and negatives.
    if (!(factor > 0.0))
        return;
    std::lock_guard lock(m_state->mutex);
    // Rebasing keeps the clock continuous. If it reads 10000 at the switch, it still reads 10000,
    // and only the rate changes from then on.
    m_state->baseMs = m_state->nowLocked();
    m_state->baseSteady = Steady::now();
    m_state->speed = factor;
    m_state->wake.notify_all();
}

void Scheduler::useManualClock(std::int64_t startMs)
{
    std::lock_guard lock(m_state->mutex);
    m_state->manual = true;
    m_state->manualNowMs = startMs;
    m_state->wake.notify_all();
}

bool Scheduler::isManualClock()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->manual;
}

void Scheduler::advanceManualClock(std::int64_t ms)
{
    State& s = *m_state;
    std::int64_t target = 0;
    {
        std::lock_guard lock(s.mutex);
        if (!s.manual)
            return;
        // The target is fixed at the start. A timer set by a job during the advance still runs in
        // this advance if it is due by the target, because the loop re-reads the queue each time.
        target = s.manualNowMs + std::max<std::int64_t>(ms, 0);
    }
    for (;;) {
        std::uint64_t id = 0;
        {
            std::lock_guard lock(s.mutex);
            if (s.timers.empty() || s.timers.begin()->first.first > target) {
                s.manualNowMs = target;
                return;
            }
            // The clock stands at the timer's own due time while its job runs. max keeps it from
            // going back for a timer that was due earlier than the current reading.
            s.manualNowMs = std::max(s.manualNowMs, s.timers.begin()->first.first);
            id = s.timers.begin()->second;
            s.timers.erase(s.timers.begin());
        }
        std::promise<void> ran;
        auto finished = ran.get_future();
        runOnWorker([&s, &ran, id] {
            s.runTimer(id);
            ran.set_value();
        });
        // Waiting here keeps s and ran alive for the job's references. Called from the worker,
        // this would never return, since the job could not start.
        finished.wait();
    }
}

} // namespace cfcore
