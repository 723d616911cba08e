#include "pdf/background_work.h"

#include <memory>
#include <utility>

#include <QThreadPool>

namespace paperloom::pdf {

namespace {

constexpr int kThreads = 4;
constexpr int kIdleTimeMs = 60 * 1000;

QThreadPool &pool()
{
    // Our own pool, so that this work never queues behind the application's.
    // It lives for the rest of the process, like the CJK font: destroying it
    // at exit would wait for its idle threads.
    static QThreadPool *const workers = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(kThreads);
        threads->setExpiryTimeout(kIdleTimeMs);
        return threads;
    }();
    return *workers;
}

} // namespace

std::future<void> startInBackground(std::function<void()> work)
{
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    std::future<void> done = task->get_future();
    pool().start([task] { (*task)(); });
    return done;
}

} // namespace paperloom::pdf
