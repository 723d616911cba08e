#pragma once

// The machinery under the provider container: the descriptor base, the
// per-container element that holds a provider's value, its dependencies and
// listeners, and the Ref handed to create functions. Feature code uses the
// provider kinds (providers.h) and the container (provider_container.h).

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

namespace cf {

class Ref;
template <typename T>
class FutureProvider;
template <typename T>
class StateProvider;
template <typename C>
class ControllerProvider;

namespace detail {
class ContainerCore;
class ElementBase;
} // namespace detail

// Used after the container that it belongs to was destroyed: a Ref kept by
// a coroutine, a provider future still awaited.
class ProviderDisposedError final : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Called with the value before (none on the first build) and after a change.
template <typename V>
using ProviderListener = std::function<void(const std::optional<V>& previous, const V& next)>;

// Keeps a listener registered; destroying or closing it removes the listener.
class [[nodiscard]] ProviderSubscription final {
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::function<void()> close) : m_close(std::move(close)) {}
    ~ProviderSubscription();
    ProviderSubscription(ProviderSubscription&& other) noexcept;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;

    void close();

private:
    std::function<void()> m_close;
};

// A provider's identity: one global object per provider, declared where its
// value is defined. The container keeps one element per descriptor.
class ProviderBase {
public:
    explicit ProviderBase(const char* name) : m_name(name) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const char* name() const { return m_name; }

    virtual std::shared_ptr<detail::ElementBase> createElement(detail::ContainerCore& core) const = 0;

private:
    const char* m_name;
};

namespace detail {

// Failing future and stream providers are built again up to ten times,
// 200 ms after the first failure and twice as long after each further one,
// never more than 6.4 s.
inline constexpr int kMaxRetries = 10;
std::chrono::milliseconds retryDelay(int retriesSoFar);

// Coroutines waiting for a future provider's current build to settle.
class SettleWaiters final {
public:
    SettleWaiters() = default;
    ~SettleWaiters();
    SettleWaiters(const SettleWaiters&) = delete;
    SettleWaiters& operator=(const SettleWaiters&) = delete;

    // A constructor, not an aggregate: see src/platform/async/README.md.
    class Awaiter {
    public:
        explicit Awaiter(SettleWaiters& waiters) : m_waiters(waiters) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { m_waiters.m_handles.push_back(handle); }
        void await_resume() const noexcept {}

    private:
        SettleWaiters& m_waiters;
    };
    Awaiter wait() { return Awaiter(*this); }
    void resumeAll();

private:
    std::vector<std::coroutine_handle<>> m_handles;
};

enum class WatchKind {
    value,   // rebuilt when the value changes
    rebuild, // rebuilt when a future provider starts a new build
};

// One provider's state inside one container. Elements live as long as their
// container; invalidating one drops its value, not the element.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(ContainerCore& core, const ProviderBase& provider);
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    const ProviderBase& provider() const { return m_provider; }
    ContainerCore& core() const { return m_core; }
    std::uint64_t generation() const { return m_generation; }
    bool isBuilt() const { return m_built; }

    // Builds the value when there is none. A plain provider's failing build
    // throws to the reader and leaves nothing cached; a cycle throws.
    void ensureBuilt();
    // Drops the value and everything built from it; rebuilds at once when
    // somebody listens.
    virtual void invalidate() = 0;

    void addWatcher(ElementBase& watcher, WatchKind kind);
    void keepForBuild(ProviderSubscription subscription);
    // The current build failed because a provider it awaited failed with
    // this error; that provider's own retries rebuild this one.
    void noteDependencyError(std::exception_ptr error);

protected:
    virtual void build() = 0;
    virtual bool hasListeners() const = 0;
    // Only future and stream providers retry.
    virtual void retry() {}
    // Runs after ensureBuilt() finished a build.
    virtual void afterBuild() {}

    bool isBuilding() const { return m_building; }
    Ref refForBuild() const;
    // Starts and finishes a build around build()-like work.
    void startBuild();
    void finishBuild();
    // Ends the current build: its dependencies and subscriptions are
    // dropped and whatever it still delivers is stale.
    void endBuild();
    // Value watchers follow value changes, rebuild watchers new builds;
    // an invalidation reaches both.
    void invalidateWatchers(bool valueWatchers, bool rebuildWatchers);
    bool isDependencyError(const std::exception_ptr& error) const;
    void resetRetries() { m_retries = 0; }
    void scheduleRetry();

private:
    void removeWatcher(ElementBase& watcher);

    ContainerCore& m_core;
    const ProviderBase& m_provider;
    bool m_built = false;
    bool m_building = false;
    std::uint64_t m_generation = 0;
    int m_retries = 0;
    std::vector<ElementBase*> m_valueWatchers;
    std::vector<ElementBase*> m_rebuildWatchers;
    std::vector<ElementBase*> m_dependencies;
    std::vector<ProviderSubscription> m_buildSubscriptions;
    std::vector<std::exception_ptr> m_dependencyErrors;
};

// What a container is made of. ProviderContainer owns one; Refs and pending
// jobs hold it weakly, so they notice when it is gone.
class ContainerCore final : public std::enable_shared_from_this<ContainerCore> {
public:
    explicit ContainerCore(std::unique_ptr<Clock> clock);
    ~ContainerCore();
    ContainerCore(const ContainerCore&) = delete;
    ContainerCore& operator=(const ContainerCore&) = delete;

    template <typename P>
    typename P::Element& element(const P& provider)
    {
        return static_cast<typename P::Element&>(elementOf(provider));
    }
    ElementBase& elementOf(const ProviderBase& provider);
    ElementBase* existingElement(const ProviderBase& provider) const;

    void setOverride(const ProviderBase& provider, std::shared_ptr<const void> create);
    template <typename Create>
    const Create* overrideFor(const ProviderBase& provider) const
    {
        return static_cast<const Create*>(overrideOf(provider));
    }

    // Sets and invalidations made while listeners are being notified wait
    // until that pass is over; otherwise they run at once.
    void runOrDefer(std::function<void()> operation);
    void beginNotification() { ++m_notificationDepth; }
    void endNotification();

    Clock& clock() { return *m_clock; }
    bool isDisposing() const { return m_disposing; }

private:
    const void* overrideOf(const ProviderBase& provider) const;
    void drainDeferred();

    std::unique_ptr<Clock> m_clock;
    std::unordered_map<const ProviderBase*, std::shared_ptr<const void>> m_overrides;
    std::unordered_map<const ProviderBase*, std::shared_ptr<ElementBase>> m_elements;
    std::deque<std::function<void()>> m_deferred;
    int m_notificationDepth = 0;
    bool m_disposing = false;
};

} // namespace detail

// A create function's view of the container: it reads other providers,
// watches them (the provider is rebuilt when they change), listens to them
// for as long as the current build lasts, and sets or invalidates them.
// Pass it by value into coroutines: it notices when its build is replaced
// (watching then only reads) and throws ProviderDisposedError once the
// container is gone.
class Ref final {
public:
    template <typename P>
    typename P::Value read(const P& provider) const;
    template <typename P>
    typename P::Value watch(const P& provider) const;
    // The outcome of the future provider's current build; the provider
    // that awaits it is rebuilt whenever that provider builds anew.
    template <typename T>
    QCoro::Task<T> watchFuture(const FutureProvider<T>& provider) const;
    template <typename P>
    void listen(const P& provider, ProviderListener<typename P::Value> listener) const;
    template <typename T>
    void set(const StateProvider<T>& provider, std::type_identity_t<T> value) const;
    template <typename C>
    std::shared_ptr<C> controller(const ControllerProvider<C>& provider) const;
    void invalidate(const ProviderBase& provider) const;

    // False once the build that made this Ref was replaced or disposed.
    bool isCurrent() const;

private:
    friend class ProviderContainer;
    friend class detail::ElementBase;

    Ref(std::weak_ptr<detail::ContainerCore> core, std::weak_ptr<detail::ElementBase> owner,
        std::uint64_t generation, bool isRoot = false);

    std::shared_ptr<detail::ContainerCore> lockCore() const;
    // The element whose current build this Ref belongs to, if any.
    std::shared_ptr<detail::ElementBase> currentOwner() const;

    std::weak_ptr<detail::ContainerCore> m_core;
    std::weak_ptr<detail::ElementBase> m_owner;
    std::uint64_t m_generation = 0;
    bool m_isRoot = false;
};

} // namespace cf
