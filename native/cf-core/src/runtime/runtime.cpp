/*
 * Holds the process-wide pieces the core runs on: the application's post function, one worker
 * thread that runs queued jobs in order, and a table of handle tokens with strong counts. The
 * worker starts on the first runOnWorker and is detached. The worker and the handle table are heap
 * objects that are never destroyed, so the detached thread can still reach them at exit. Each
 * table or queue has its own mutex, and the post function is an atomic pointer, so it may be set
 * while other threads post.
 */
#include "runtime/runtime.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace cfcore {

namespace {

// Null until setPostFunction is called; until then postMessage returns false.
std::atomic<CfPostMessageFn> g_post{nullptr};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::thread thread;
    std::thread::id id;
    bool started = false;

    void start()
    {
        started = true;
        thread = std::thread([this] { loop(); });
        // The id is read before detach, because a detached std::thread object reports a default
        // id.
        id = thread.get_id();
        // The worker lives as long as the process; it ends with it.
        thread.detach();
    }

    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // The job runs outside the lock, so a job can queue further jobs through runOnWorker
            // without deadlocking.
            job();
        }
    }
};

Worker& worker()
{
    static Worker* instance = new Worker;  // never destroyed: the thread may outlive statics
    return *instance;
}

struct Handles {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::int64_t> strongCounts;
    std::uint64_t next = 0x10000;
};

Handles& handles()
{
    static Handles* instance = new Handles;
    return *instance;
}

} // namespace

void setPostFunction(CfPostMessageFn post)
{
    g_post = post;
}

bool postMessage(std::int64_t port, const std::vector<std::uint8_t>& message)
{
    CfPostMessageFn post = g_post.load();
    if (!post)
        return false;
    return post(port, message.data(), static_cast<std::int64_t>(message.size()));
}

void runOnWorker(std::function<void()> job)
{
    Worker& w = worker();
    std::lock_guard lock(w.mutex);
    // Checked under the lock, so only one worker thread is ever started.
    if (!w.started)
        w.start();
    w.jobs.push_back(std::move(job));
    w.wake.notify_one();
}

bool isWorkerThread()
{
    Worker& w = worker();
    std::lock_guard lock(w.mutex);
    return w.started && std::this_thread::get_id() == w.id;
}

void drainWorker()
{
    std::promise<void> done;
    auto finished = done.get_future();
    // The worker runs jobs in order, so this job completes only after every earlier one. Called
    // from the worker, it would wait on a job that cannot start.
    runOnWorker([&done] { done.set_value(); });
    finished.wait();
}

std::uint64_t createHandle()
{
    Handles& h = handles();
    std::lock_guard lock(h.mutex);
    // Addresses are opaque tokens here, spaced like real allocations.
    const std::uint64_t address = h.next;
    // The first address is 0x10000, the next 0x10040, and so on.
    h.next += 0x40;
    h.strongCounts[address] = 1;
    return address;
}

bool isLiveHandle(std::uint64_t address)
{
    Handles& h = handles();
    std::lock_guard lock(h.mutex);
    return h.strongCounts.count(address) != 0;
}

void incrementHandle(std::uint64_t address)
{
    Handles& h = handles();
    std::lock_guard lock(h.mutex);
    if (auto it = h.strongCounts.find(address); it != h.strongCounts.end())
        ++it->second;
}

void decrementHandle(std::uint64_t address)
{
    Handles& h = handles();
    std::lock_guard lock(h.mutex);
    // Unknown addresses are ignored. Once the count reaches zero the entry is erased, so
    // isLiveHandle turns false and later increments do nothing.
    if (auto it = h.strongCounts.find(address); it != h.strongCounts.end() && --it->second <= 0)
        h.strongCounts.erase(it);
}

} // namespace cfcore
