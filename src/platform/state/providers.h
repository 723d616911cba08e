/*
 * Defines the provider kinds as descriptors over typed elements. A descriptor holds a name and a
 * create function and makes its element; the element, via ElementBase, builds its value on demand,
 * stores it in Element<V>::m_value and tells listeners and watching elements when publish or
 * invalidate changes it. Future and stream elements wrap their source in AsyncValue, start it
 * during build, and settle or receive later under the build's generation, retrying failures on the
 * container's clock. Controller elements mirror a controller's state through its stateChanged
 * signal. Ref's templates at the end are the entry points that create functions use.
 */
#pragma once

// The provider kinds. Each provider is one global descriptor with a name and
// a create function; its value lives in a container (provider_container.h).
//
//   Provider<T>            a value computed once and cached
//   StateProvider<T>       a value that code sets
//   FutureProvider<T>      AsyncValue<T> of a QCoro::Task<T>
//   StreamProvider<T>      AsyncValue<T> of the latest item of a Stream<T>
//   ControllerProvider<C>  a StateController and its immutable state
//
// None is disposed automatically; invalidating one drops its value and the
// next reader builds it anew. All of it runs on the UI thread.

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "platform/async/spawn.h"
#include "platform/async/stream.h"
#include "platform/async/uncaught_error.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_element.h"
#include "platform/state/state_controller.h"

namespace cf {

template <typename T>
class Provider;
template <typename T>
class StreamProvider;

namespace detail {

// No current value always counts as a change; a type without == always counts as changed, so each
// publish of it notifies.
template <typename V>
bool sameValue(const std::optional<V>& current, const V& next)
{
    if (!current)
        return false;
    if constexpr (std::equality_comparable<V>)
        return *current == next;
    else
        return false;
}

// The part of an element that knows the value's type: the value itself and
// the listeners.
template <typename V>
class Element : public ElementBase {
public:
    using ElementBase::ElementBase;

    // Builds on first use; the reference points into m_value and holds only until the next
    // publish, invalidate or dispose.
    const V& value()
    {
        ensureBuilt();
        return *m_value;
    }

    // Builds first so the listener has a value to start from. Ids only grow and are never reused,
    // so a subscription removes just its own listener, and the map notifies in the order listeners
    // were added. The weak capture makes a close after the element is gone do nothing.
    ProviderSubscription addListener(ProviderListener<V> listener, bool fireImmediately)
    {
        ensureBuilt();
        const std::uint64_t id = ++m_lastListenerId;
        m_listeners.emplace(id, std::move(listener));
        if (fireImmediately)
            notifyOne(id, std::nullopt, *m_value);
        return ProviderSubscription([weak = weak_from_this(), id] {
            if (auto self = weak.lock())
                static_cast<Element&>(*self).m_listeners.erase(id);
        });
    }

    // Steps: dispose drops what the build made, endBuild unhooks dependencies and moves the
    // generation on, the retry count resets and the watchers are invalidated. Only a provider with
    // listeners is rebuilt at once. Example: a StateProvider built from 0 and set to 5 is
    // invalidated; its rebuild gives 0 and listeners hear (5, 0).
    void invalidate() override
    {
        if (!isBuilt())
            return;
        // Held so the element outlives the listeners and watchers it runs here.
        auto keepAlive = shared_from_this();
        const std::optional<V> previous = m_value;
        dispose();
        endBuild();
        resetRetries();
        invalidateWatchers(true, true);
        if (hasListeners()) {
            try {
                ensureBuilt();
            } catch (...) {
                // Reported instead of thrown: the invalidation itself succeeded, and the element
                // stays unbuilt until the next read.
                reportUncaughtError(std::current_exception());
            }
            // isBuilt is false when the rebuild failed, and then there is no new value to report.
            if (isBuilt() && !sameValue(previous, *m_value))
                notifyListeners(previous, *m_value);
        }
        // Runs whether or not the element was rebuilt.
        afterInvalidate();
    }

protected:
    bool hasListeners() const override { return !m_listeners.empty(); }
    // Drops what the build made. Future and stream providers keep m_value:
    // the next build starts from it.
    virtual void dispose() = 0;
    virtual void afterInvalidate() {}

    // A new value of the current build. Listeners and watchers hear of it
    // unless it equals the current one; while building it is only stored,
    // and whoever started the build reports it.
    void publish(V next)
    {
        // The caller of the build, ensureBuilt's caller or retry's reportChange, reports the
        // value, so nothing is notified twice.
        if (isBuilding()) {
            m_value = std::move(next);
            return;
        }
        if (sameValue(m_value, next))
            return;
        const std::optional<V> previous = std::exchange(m_value, std::move(next));
        // Value watchers only: rebuild watchers awaiting a future provider receive its outcome
        // through its waiters instead.
        invalidateWatchers(true, false);
        notifyListeners(previous, *m_value);
    }

    // After a build started outside a read (a retry): report what changed.
    void reportChange(const std::optional<V>& previous)
    {
        // An empty value means the build failed before producing one, so there is nothing to
        // report.
        if (!m_value || sameValue(previous, *m_value))
            return;
        invalidateWatchers(true, false);
        notifyListeners(previous, *m_value);
    }

    std::optional<V> m_value;

private:
    void notifyListeners(const std::optional<V>& previous, const V& next)
    {
        // Ids are taken first: a listener added during the pass is not called in it, and one
        // removed during it is skipped by notifyOne's lookup.
        std::vector<std::uint64_t> ids;
        ids.reserve(m_listeners.size());
        for (const auto& entry : m_listeners)
            ids.push_back(entry.first);
        // A copy: anything that replaces m_value during the pass would otherwise change what the
        // later listeners receive.
        const V current = next;
        // The outer pass keeps sets and invalidations made by any listener waiting until every
        // listener has run.
        core().beginNotification();
        for (std::uint64_t id : ids)
            notifyOne(id, previous, current);
        core().endNotification();
    }

    void notifyOne(std::uint64_t id, const std::optional<V>& previous, const V& next)
    {
        auto it = m_listeners.find(id);
        if (it == m_listeners.end())
            return;
        // Copied so that a listener which closes its own subscription does not destroy the
        // function it is running in.
        const ProviderListener<V> listener = it->second;
        core().beginNotification();
        try {
            listener(previous, next);
        } catch (...) {
            // Reported, and the remaining listeners are still called.
            reportUncaughtError(std::current_exception());
        }
        core().endNotification();
    }

    std::map<std::uint64_t, ProviderListener<V>> m_listeners;
    std::uint64_t m_lastListenerId = 0;
};

template <typename Descriptor>
const typename Descriptor::Create& createOf(ContainerCore& core, const Descriptor& descriptor)
{
    // Looked up at each build, so an override takes effect from the next build of the provider.
    const auto* replaced = core.template overrideFor<typename Descriptor::Create>(descriptor);
    return replaced ? *replaced : descriptor.create();
}

template <typename Descriptor, typename T>
class PlainElement : public Element<T> {
public:
    PlainElement(ContainerCore& core, const Descriptor& descriptor)
        : Element<T>(core, descriptor)
        , m_descriptor(descriptor)
    {
    }

protected:
    // A throwing create function leaves m_value empty and propagates out of ensureBuilt to the
    // reader.
    void build() override { this->m_value.emplace(createOf(this->core(), m_descriptor)(this->refForBuild())); }
    void dispose() override { this->m_value.reset(); }

private:
    const Descriptor& m_descriptor;
};

template <typename Descriptor, typename T>
class StateElement final : public PlainElement<Descriptor, T> {
public:
    using PlainElement<Descriptor, T>::PlainElement;

    // Builds first, so a set on a provider never read starts from its initial value, and listeners
    // hear (initial, next).
    void set(T next)
    {
        this->ensureBuilt();
        this->publish(std::move(next));
    }
};

template <typename Descriptor, typename T>
class FutureElement final : public Element<AsyncValue<T>> {
public:
    FutureElement(ContainerCore& core, const Descriptor& descriptor)
        : Element<AsyncValue<T>>(core, descriptor)
        , m_descriptor(descriptor)
    {
    }

    std::weak_ptr<FutureElement> weakSelf()
    {
        return std::static_pointer_cast<FutureElement>(this->shared_from_this());
    }

    // Completes with the outcome of the build that is current when it
    // settles; an invalidation meanwhile makes it follow the new build.
    // A failure is noted on `recorder`, the build that awaited it.
    static QCoro::Task<T> awaitSettled(std::weak_ptr<FutureElement> weak, std::weak_ptr<ElementBase> recorder)
    {
        // Each pass locks the element again and may start a build. Before suspending, the strong
        // pointer is dropped so waiting does not keep the element alive; a settle, an invalidation
        // or the element's destruction resumes the loop, which then returns the outcome, follows
        // the new build or throws ProviderDisposedError.
        for (;;) {
            std::shared_ptr<FutureElement> self = weak.lock();
            if (!self || self->core().isDisposing())
                throw ProviderDisposedError("provider container is gone");
            self->ensureBuilt();
            if (self->m_settled) {
                if (self->m_failure) {
                    // Marks the awaiting build, so that when it fails with this same exception it
                    // schedules no retry of its own; this provider's retry rebuilds it as a
                    // rebuild watcher.
                    if (auto awaiting = recorder.lock())
                        awaiting->noteDependencyError(self->m_failure);
                    std::rethrow_exception(self->m_failure);
                }
                co_return *self->m_result;
            }
            SettleWaiters& waiters = self->m_waiters;
            self.reset();
            co_await waiters.wait();
        }
    }

protected:
    void build() override
    {
        // Loading carries the previous value and error forward, so screens keep showing them
        // during the new build.
        AsyncValue<T> next = AsyncValue<T>::loading();
        if (this->m_value)
            next = next.withPrevious(*this->m_value);
        this->m_value = std::move(next);
        clearOutcome();
        run();
    }

    // m_value stays, so the next build's loading state can carry it forward.
    void dispose() override { clearOutcome(); }
    // Waiters resume so that they follow the new build, or find the container gone.
    void afterInvalidate() override { resumeWaiters(); }
    void afterBuild() override
    {
        // A build that settled while still building skipped resumeWaiters in settle, so the
        // waiters are resumed here.
        if (m_settled)
            resumeWaiters();
    }

    // The published error stays while the provider is built again. The
    // watchers hear of the new build only once it has started: one rebuilt
    // before would start a build of its own.
    void retry() override
    {
        // endBuild moves the generation on, so the outcome of the replaced task is dropped when it
        // arrives. afterBuild is called by hand because this build does not go through
        // ensureBuilt.
        const std::optional<AsyncValue<T>> previous = this->m_value;
        this->endBuild();
        this->startBuild();
        clearOutcome();
        run();
        this->finishBuild();
        this->invalidateWatchers(false, true);
        afterBuild();
        this->reportChange(previous);
    }

private:
    void clearOutcome()
    {
        m_settled = false;
        m_result.reset();
        m_failure = nullptr;
    }

    void run()
    {
        // Taken before the create function runs, so the outcome is matched to this build alone.
        const std::uint64_t generation = this->generation();
        QCoro::Task<T> task;
        try {
            task = createOf(this->core(), m_descriptor)(this->refForBuild());
        } catch (...) {
            // Unlike a plain provider, a throwing create function becomes a published error,
            // retried like any failure, instead of an exception thrown to the reader.
            settle(generation, std::nullopt, std::current_exception());
            return;
        }
        spawn(drive(weakSelf(), generation, std::move(task)));
    }

    // Static, holding only a weak pointer: a pending task does not keep the element alive, and an
    // outcome arriving after the element is gone is dropped.
    static QCoro::Task<void> drive(std::weak_ptr<FutureElement> weak, std::uint64_t generation, QCoro::Task<T> task)
    {
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        if (auto self = weak.lock())
            self->settle(generation, std::move(result), failure);
    }

    void settle(std::uint64_t generation, std::optional<T> result, std::exception_ptr failure)
    {
        // The outcome of a build that was replaced meanwhile is dropped.
        if (generation != this->generation() || this->core().isDisposing())
            return;
        // Success stores the result for awaiters and publishes data, which drops the previous
        // error; a failure keeps the previous value.
        m_settled = true;
        if (result) {
            this->resetRetries();
            m_result = result;
            this->publish(AsyncValue<T>::data(std::move(*result)));
        } else {
            m_failure = failure;
            this->publish(AsyncValue<T>::error(failure).withPrevious(*this->m_value));
            // Checked again because publish may have drained deferred operations that rebuilt this
            // element, and a retry would then target the wrong build.
            if (generation == this->generation() && !this->isDependencyError(failure)
                && !m_descriptor.isFinalFailure(failure))
                this->scheduleRetry();
        }
        // While building, afterBuild resumes the waiters once the build has finished.
        if (!this->isBuilding())
            resumeWaiters();
    }

    void resumeWaiters()
    {
        // Deferred, so the awaiting coroutines run only after any open notification pass.
        this->core().runOrDefer([weak = weakSelf()] {
            if (auto self = weak.lock())
                self->m_waiters.resumeAll();
        });
    }

    const Descriptor& m_descriptor;
    bool m_settled = false;
    std::optional<T> m_result;
    std::exception_ptr m_failure;
    SettleWaiters m_waiters;
};

template <typename Descriptor, typename T>
class StreamElement final : public Element<AsyncValue<T>> {
public:
    StreamElement(ContainerCore& core, const Descriptor& descriptor)
        : Element<AsyncValue<T>>(core, descriptor)
        , m_descriptor(descriptor)
    {
    }
    // Cancelled so no stream callback reaches an element being destroyed.
    ~StreamElement() override { m_subscription.cancel(); }

protected:
    void build() override
    {
        AsyncValue<T> next = AsyncValue<T>::loading();
        if (this->m_value)
            next = next.withPrevious(*this->m_value);
        this->m_value = std::move(next);
        run();
    }

    // m_value stays, so the next build's loading state can carry it forward.
    void dispose() override
    {
        m_subscription.cancel();
        m_subscription = StreamSubscription();
    }

    void retry() override
    {
        const std::optional<AsyncValue<T>> previous = this->m_value;
        // The old stream is cancelled before the new one is listened to.
        dispose();
        this->endBuild();
        this->startBuild();
        run();
        this->finishBuild();
        this->invalidateWatchers(false, true);
        this->reportChange(previous);
    }

private:
    std::weak_ptr<StreamElement> weakSelf()
    {
        return std::static_pointer_cast<StreamElement>(this->shared_from_this());
    }

    void run()
    {
        const std::uint64_t generation = this->generation();
        try {
            // A throwing create function, or a throwing listen, becomes a published error and a
            // retry, as with a failing stream.
            const Stream<T> stream = createOf(this->core(), m_descriptor)(this->refForBuild());
            std::weak_ptr<StreamElement> weak = weakSelf();
            m_subscription = stream.listen(
                [weak, generation](const T& item) {
                    if (auto self = weak.lock())
                        self->receive(generation, item);
                },
                [weak, generation](std::exception_ptr error) {
                    if (auto self = weak.lock())
                        self->fail(generation, error);
                });
        } catch (...) {
            fail(generation, std::current_exception());
        }
    }

    bool isStale(std::uint64_t generation) const
    {
        return generation != this->generation() || this->core().isDisposing();
    }

    void receive(std::uint64_t generation, const T& item)
    {
        if (isStale(generation))
            return;
        // Each item resets the count, so the limit counts only consecutive failures.
        this->resetRetries();
        this->publish(AsyncValue<T>::data(item));
    }

    void fail(std::uint64_t generation, std::exception_ptr error)
    {
        if (isStale(generation))
            return;
        this->publish(AsyncValue<T>::error(error).withPrevious(*this->m_value));
        // Checked again for the same reason as in FutureElement::settle: publish may have let a
        // deferred rebuild run.
        if (generation == this->generation() && !this->isDependencyError(error))
            this->scheduleRetry();
    }

    const Descriptor& m_descriptor;
    StreamSubscription m_subscription;
};

template <typename Descriptor, typename C>
class ControllerElement final : public Element<typename C::State> {
public:
    ControllerElement(ContainerCore& core, const Descriptor& descriptor)
        : Element<typename C::State>(core, descriptor)
        , m_descriptor(descriptor)
    {
    }
    ~ControllerElement() override { QObject::disconnect(m_connection); }

    std::shared_ptr<C> controller()
    {
        this->ensureBuilt();
        return m_controller;
    }

protected:
    void build() override
    {
        // A null controller throws, so the read fails and nothing is cached.
        std::shared_ptr<C> made = createOf(this->core(), m_descriptor)(this->refForBuild());
        if (!made)
            throw std::logic_error(std::string("controller provider made no controller: ") + m_descriptor.name());
        m_controller = made;
        this->m_value = made->state();
        C* raw = made.get();
        std::weak_ptr<ControllerElement> weak = std::static_pointer_cast<ControllerElement>(this->shared_from_this());
        // The controller is the connection's context, so the connection ends when it is destroyed.
        // The raw check ignores a controller that was replaced but is still kept alive elsewhere.
        m_connection = QObject::connect(raw, &ControllerBase::stateChanged, raw, [weak, raw] {
            auto self = weak.lock();
            if (self && self->m_controller.get() == raw)
                self->publish(raw->state());
        });
    }

    void dispose() override
    {
        // Disconnected first, so the old controller's later signals never publish.
        QObject::disconnect(m_connection);
        m_controller.reset();
        this->m_value.reset();
    }

private:
    const Descriptor& m_descriptor;
    std::shared_ptr<C> m_controller;
    QMetaObject::Connection m_connection;
};

// What every descriptor has: its name, its create function and the element
// kind that holds its value in a container.
template <typename Self, typename V, typename CreateFn, typename ElementT>
class Descriptor : public ProviderBase {
public:
    using Value = V;
    using Create = CreateFn;
    using Element = ElementT;

    Descriptor(const char* name, Create create)
        : ProviderBase(name)
        , m_create(std::move(create))
    {
    }

    const Create& create() const { return m_create; }

    std::shared_ptr<ElementBase> createElement(ContainerCore& core) const override
    {
        // The cast gives the element the concrete descriptor, whose create() and isFinalFailure it
        // calls.
        return std::make_shared<Element>(core, static_cast<const Self&>(*this));
    }

private:
    Create m_create;
};

} // namespace detail

template <typename T>
class Provider final
    : public detail::Descriptor<Provider<T>, T, std::function<T(Ref)>, detail::PlainElement<Provider<T>, T>> {
public:
    using detail::Descriptor<Provider<T>, T, std::function<T(Ref)>, detail::PlainElement<Provider<T>, T>>::Descriptor;
};

template <typename T>
class StateProvider final
    : public detail::Descriptor<StateProvider<T>, T, std::function<T(Ref)>, detail::StateElement<StateProvider<T>, T>> {
    using Base = detail::Descriptor<StateProvider<T>, T, std::function<T(Ref)>, detail::StateElement<StateProvider<T>, T>>;

public:
    using Base::Base;
    // The create function returns a copy of initial at each build, so an invalidation resets the
    // value to it.
    StateProvider(const char* name, T initial)
        : Base(name, [initial](Ref) { return initial; })
    {
    }
};

// A failure that another build cannot mend: the provider keeps it and does
// not retry on its own.
using FinalFailure = std::function<bool(const std::exception_ptr&)>;

template <typename T>
class FutureProvider final : public detail::Descriptor<FutureProvider<T>, AsyncValue<T>, std::function<QCoro::Task<T>(Ref)>,
                                                       detail::FutureElement<FutureProvider<T>, T>> {
    using Base = detail::Descriptor<FutureProvider<T>, AsyncValue<T>, std::function<QCoro::Task<T>(Ref)>,
                                    detail::FutureElement<FutureProvider<T>, T>>;

public:
    using Base::Base;
    FutureProvider(const char* name, typename Base::Create create, FinalFailure isFinal)
        : Base(name, std::move(create))
        , m_isFinal(std::move(isFinal))
    {
    }

    // Without a predicate no failure is final, and failures retry up to the limit.
    bool isFinalFailure(const std::exception_ptr& failure) const { return m_isFinal && m_isFinal(failure); }

private:
    FinalFailure m_isFinal;
};

template <typename T>
class StreamProvider final : public detail::Descriptor<StreamProvider<T>, AsyncValue<T>, std::function<Stream<T>(Ref)>,
                                                       detail::StreamElement<StreamProvider<T>, T>> {
public:
    using detail::Descriptor<StreamProvider<T>, AsyncValue<T>, std::function<Stream<T>(Ref)>,
                             detail::StreamElement<StreamProvider<T>, T>>::Descriptor;
};

template <typename C>
class ControllerProvider final
    : public detail::Descriptor<ControllerProvider<C>, typename C::State, std::function<std::shared_ptr<C>(Ref)>,
                                detail::ControllerElement<ControllerProvider<C>, C>> {
public:
    using detail::Descriptor<ControllerProvider<C>, typename C::State, std::function<std::shared_ptr<C>(Ref)>,
                             detail::ControllerElement<ControllerProvider<C>, C>>::Descriptor;
};

template <typename P>
typename P::Value Ref::read(const P& provider) const
{
    // Returns a copy and registers no dependency.
    return lockCore()->element(provider).value();
}

template <typename P>
typename P::Value Ref::watch(const P& provider) const
{
    auto core = lockCore();
    auto& element = core->element(provider);
    // Registered only for the current build; a Ref of a replaced build just reads.
    if (auto owner = currentOwner())
        element.addWatcher(*owner, detail::WatchKind::value);
    return element.value();
}

template <typename T>
QCoro::Task<T> Ref::watchFuture(const FutureProvider<T>& provider) const
{
    auto core = lockCore();
    auto& element = core->element(provider);
    std::weak_ptr<detail::ElementBase> recorder;
    // Only a current build is recorded, so only it learns of dependency errors.
    if (auto owner = currentOwner()) {
        element.addWatcher(*owner, detail::WatchKind::rebuild);
        recorder = owner;
    }
    return FutureProvider<T>::Element::awaitSettled(element.weakSelf(), recorder);
}

template <typename P>
void Ref::listen(const P& provider, ProviderListener<typename P::Value> listener) const
{
    auto core = lockCore();
    // A container's Ref has no build to hold the subscription for it.
    if (m_isRoot)
        throw std::logic_error("a container's own Ref can not listen; use ProviderContainer::listen");
    auto owner = currentOwner();
    if (!owner)
        return;
    // The owner keeps the subscription until its build ends, when endBuild closes it.
    owner->keepForBuild(core->element(provider).addListener(std::move(listener), false));
}

template <typename T>
void Ref::set(const StateProvider<T>& provider, std::type_identity_t<T> value) const
{
    auto core = lockCore();
    // Deferred during a notification pass; the core is captured weakly because the job may run
    // after the container has gone.
    core->runOrDefer([weak = std::weak_ptr<detail::ContainerCore>(core), &provider, value = std::move(value)] {
        if (auto target = weak.lock())
            target->element(provider).set(value);
    });
}

template <typename C>
std::shared_ptr<C> Ref::controller(const ControllerProvider<C>& provider) const
{
    // Builds the controller on first use.
    return lockCore()->element(provider).controller();
}

} // namespace cf
