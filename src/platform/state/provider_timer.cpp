#include "platform/state/provider_timer.h"

#include <QObject>
#include <QTimer>

namespace cf {

namespace {

class EventLoopTimer final : public ProviderTimer {
public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        // The context object cancels what is pending when this timer goes.
        QTimer::singleShot(delay, &m_context, std::move(job));
    }

private:
    QObject m_context;
};

} // namespace

std::unique_ptr<ProviderTimer> makeEventLoopTimer()
{
    return std::make_unique<EventLoopTimer>();
}

} // namespace cf
