#include "pdf/background_work.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace paperloom::pdf {

namespace {

constexpr std::size_t kThreads = 4;
constexpr std::chrono::seconds kIdleTime{60};

// A few threads that take work from one queue and end after a minute
// without any.
class WorkerPool final {
public:
    void post(std::function<void()> work)
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
        if (m_queue.size() > m_idle && m_threads < kThreads) {
            ++m_threads;
            std::thread([this] { serve(); }).detach();
        }
        m_wake.notify_one();
    }

private:
    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool hasWork = m_wake.wait_for(lock, kIdleTime, [this] { return !m_queue.empty(); });
            --m_idle;
            if (!hasWork) {
                --m_threads;
                return;
            }
            std::function<void()> work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_idle = 0;
    std::size_t m_threads = 0;
};

WorkerPool &pool()
{
    // Lives for the rest of the process, like the CJK font: its threads may
    // still be waiting for work when the process ends.
    static WorkerPool *const workers = new WorkerPool;
    return *workers;
}

} // namespace

std::future<void> startInBackground(std::function<void()> work)
{
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    std::future<void> done = task->get_future();
    pool().post([task] { (*task)(); });
    return done;
}

} // namespace paperloom::pdf
