#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/state/provider_element.h"
#include "platform/state/providers.h"

namespace cf {

// The application's shared state: one element per provider, built on first
// use and kept until invalidated or until the container goes. The running
// application has one (process()); tests make their own, with a fake clock
// for the retries and overrides in place of real providers. UI thread only.
class ProviderContainer final {
public:
    // clock: the clock of the retries; the event loop's when none.
    explicit ProviderContainer(std::unique_ptr<Clock> clock = nullptr);
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The container of the running application, made on first use.
    static ProviderContainer& process();

    template <typename P>
    typename P::Value read(const P& provider)
    {
        return m_core->element(provider).value();
    }

    // The outcome of the future provider's current build.
    template <typename T>
    QCoro::Task<T> future(const FutureProvider<T>& provider)
    {
        return ref().watchFuture(provider);
    }

    template <typename C>
    std::shared_ptr<C> controller(const ControllerProvider<C>& provider)
    {
        return m_core->element(provider).controller();
    }

    // Both wait for the end of a notification pass in progress.
    template <typename T>
    void set(const StateProvider<T>& provider, std::type_identity_t<T> value)
    {
        ref().set(provider, std::move(value));
    }
    void invalidate(const ProviderBase& provider) { ref().invalidate(provider); }

    // Builds the provider when needed; the listener hears of every change
    // (and of the current value at once with fireImmediately) until the
    // subscription goes.
    template <typename P>
    ProviderSubscription listen(const P& provider, ProviderListener<typename P::Value> listener,
                                bool fireImmediately = false)
    {
        return m_core->element(provider).addListener(std::move(listener), fireImmediately);
    }

    // The same for as long as `context` lives.
    template <typename P>
    void listen(const P& provider, QObject* context, ProviderListener<typename P::Value> listener,
                bool fireImmediately = false)
    {
        auto subscription =
            std::make_shared<ProviderSubscription>(listen(provider, std::move(listener), fireImmediately));
        QObject::connect(context, &QObject::destroyed, [subscription] { subscription->close(); });
    }

    // Builds the provider with `create` instead of its own function from now
    // on; a value built already is invalidated.
    template <typename P>
    void overrideWith(const P& provider, typename P::Create create)
    {
        m_core->setOverride(provider, std::make_shared<const typename P::Create>(std::move(create)));
    }

    // A Ref for code outside any provider (screens, helpers): it reads,
    // sets and invalidates; watching through it only reads.
    Ref ref() const;

private:
    std::shared_ptr<detail::ContainerCore> m_core;
};

} // namespace cf
