/*
 * Implements the runtime under the provider kinds: subscriptions that close once, the retry
 * backoff, suspended coroutines, the element base and the container core. A read reaches
 * ContainerCore::elementOf, which makes the element on first use, and ElementBase::ensureBuilt
 * runs build() between startBuild and finishBuild. Every start or end of a build bumps the
 * element's generation; Refs, timer jobs and async outcomes carry the generation they were made
 * under and do nothing once it has moved on. Invalidations and sets go through runOrDefer, which
 * queues them while a notification pass is open and runs them when the outermost pass ends.
 */
#include "platform/state/provider_element.h"

#include <algorithm>
#include <string>
#include <utility>

namespace cf {

ProviderSubscription::~ProviderSubscription()
{
    close();
}

// The moved-from subscription loses its function, so only one of the two objects can ever remove
// the listener.
ProviderSubscription::ProviderSubscription(ProviderSubscription&& other) noexcept
    : m_close(std::exchange(other.m_close, nullptr))
{
}

// Whatever this subscription held is removed before it takes over the other's; the self check
// keeps a self-move from removing its own listener.
ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept
{
    if (this != &other) {
        close();
        m_close = std::exchange(other.m_close, nullptr);
    }
    return *this;
}

void ProviderSubscription::close()
{
    // Taking the function out before calling it means a second close(), even one made from inside
    // the function, finds nothing and does nothing.
    if (auto close = std::exchange(m_close, nullptr))
        close();
}

namespace detail {

// Doubles 200 ms once per retry so far, stopping at 6400 ms: 0 gives 200, 3 gives 1600, 5 gives
// 6400, and 9 also gives 6400. The loop stops doubling at the cap, so a large count never
// overflows.
std::chrono::milliseconds retryDelay(int retriesSoFar)
{
    constexpr std::chrono::milliseconds first(200);
    constexpr std::chrono::milliseconds longest(6400);
    std::chrono::milliseconds delay = first;
    for (int i = 0; i < retriesSoFar && delay < longest; ++i)
        delay *= 2;
    return std::min(delay, longest);
}

SettleWaiters::~SettleWaiters()
{
    // Waiters find their provider gone and fail with ProviderDisposedError.
    resumeAll();
}

void SettleWaiters::resumeAll()
{
    // Taken out first: a resumed coroutine that finds its build still unsettled suspends again and
    // pushes a new handle, which then waits for the next resumeAll instead of being resumed by
    // this loop.
    std::vector<std::coroutine_handle<>> handles = std::exchange(m_handles, {});
    for (std::coroutine_handle<> handle : handles)
        handle.resume();
}

ElementBase::ElementBase(ContainerCore& core, const ProviderBase& provider)
    : m_core(core)
    , m_provider(provider)
{
}

ElementBase::~ElementBase() = default;

// m_building still set when ensureBuilt is entered means build() reached this same provider again,
// directly or through others. On a failing build, endBuild unhooks the dependencies that build
// registered and moves the generation on, so Refs it handed out stop being current; m_built stays
// false and the next read tries again.
void ElementBase::ensureBuilt()
{
    if (m_built)
        return;
    if (m_building)
        throw std::logic_error(std::string("provider depends on itself: ") + m_provider.name());
    startBuild();
    try {
        build();
    } catch (...) {
        // Cleared first so the next read builds again instead of reporting a cycle.
        m_building = false;
        endBuild();
        throw;
    }
    finishBuild();
    afterBuild();
}

void ElementBase::startBuild()
{
    // A new generation makes Refs and outcomes of any earlier build non-current; dependency errors
    // belong to one build only.
    ++m_generation;
    m_building = true;
    m_dependencyErrors.clear();
}

void ElementBase::finishBuild()
{
    m_building = false;
    m_built = true;
}

void ElementBase::endBuild()
{
    // Taking this element out of each dependency's watcher lists means their later changes no
    // longer invalidate it.
    for (ElementBase* dependency : std::exchange(m_dependencies, {}))
        dependency->removeWatcher(*this);
    // Closing may run listeners' own clean-up; take them out first.
    std::vector<ProviderSubscription> subscriptions = std::exchange(m_buildSubscriptions, {});
    // Destroying them closes every listener this build added through Ref::listen.
    subscriptions.clear();
    ++m_generation;
    m_built = false;
}

Ref ElementBase::refForBuild() const
{
    // The Ref stays current until the next startBuild or endBuild changes m_generation.
    return Ref(m_core.weak_from_this(), std::const_pointer_cast<ElementBase>(shared_from_this()), m_generation);
}

// Both lists are kept free of duplicates, so watching the same provider twice in one build
// registers once; the back-link in m_dependencies is what lets the watcher's endBuild unhook it.
void ElementBase::addWatcher(ElementBase& watcher, WatchKind kind)
{
    std::vector<ElementBase*>& watchers = kind == WatchKind::value ? m_valueWatchers : m_rebuildWatchers;
    if (std::find(watchers.begin(), watchers.end(), &watcher) == watchers.end())
        watchers.push_back(&watcher);
    if (std::find(watcher.m_dependencies.begin(), watcher.m_dependencies.end(), this) == watcher.m_dependencies.end())
        watcher.m_dependencies.push_back(this);
}

void ElementBase::removeWatcher(ElementBase& watcher)
{
    std::erase(m_valueWatchers, &watcher);
    std::erase(m_rebuildWatchers, &watcher);
}

void ElementBase::keepForBuild(ProviderSubscription subscription)
{
    m_buildSubscriptions.push_back(std::move(subscription));
}

void ElementBase::noteDependencyError(std::exception_ptr error)
{
    m_dependencyErrors.push_back(std::move(error));
}

bool ElementBase::isDependencyError(const std::exception_ptr& error) const
{
    // Compared by exception object: the error counts only when the build rethrew the very
    // exception its awaited provider failed with.
    return std::find(m_dependencyErrors.begin(), m_dependencyErrors.end(), error) != m_dependencyErrors.end();
}

void ElementBase::invalidateWatchers(bool valueWatchers, bool rebuildWatchers)
{
    // Copied because invalidating a watcher runs its endBuild, which erases it from these same
    // lists; the weak pointers fail once the container is tearing its elements down.
    std::vector<ElementBase*> watchers;
    if (rebuildWatchers)
        watchers = m_rebuildWatchers;
    if (valueWatchers)
        watchers.insert(watchers.end(), m_valueWatchers.begin(), m_valueWatchers.end());
    if (watchers.empty())
        return;
    std::vector<std::weak_ptr<ElementBase>> targets;
    for (ElementBase* watcher : watchers)
        targets.push_back(watcher->weak_from_this());
    m_core.runOrDefer([targets = std::move(targets)] {
        for (const auto& target : targets) {
            if (auto element = target.lock())
                element->invalidate();
        }
    });
}

void ElementBase::scheduleRetry()
{
    // m_retries counts consecutive retries; resetRetries clears it on success and on invalidation.
    if (m_retries >= kMaxRetries)
        return;
    const std::chrono::milliseconds delay = retryDelay(m_retries);
    ++m_retries;
    m_core.clock().schedule(delay, [weak = weak_from_this(), generation = m_generation] {
        auto self = weak.lock();
        // An invalidation or a new build since scheduling moves the generation on and drops this
        // job.
        if (!self || self->m_generation != generation || self->m_core.isDisposing())
            return;
        // Deferred like any other change; the generation is checked again because operations
        // queued before this one may have rebuilt the element.
        self->m_core.runOrDefer([weak, generation] {
            auto element = weak.lock();
            if (element && element->m_generation == generation)
                element->retry();
        });
    });
}

ContainerCore::ContainerCore(std::unique_ptr<Clock> clock)
    : m_clock(std::move(clock))
{
}

ContainerCore::~ContainerCore()
{
    // Set first, so elementOf throws, runOrDefer drops work and Refs report the container gone
    // while elements are destroyed.
    m_disposing = true;
    // Queued operations are dropped without running.
    m_deferred.clear();
    // Destroy the elements one by one: what they release may still look
    // for its container, which by now reads as gone.
    auto elements = std::exchange(m_elements, {});
    while (!elements.empty())
        elements.erase(elements.begin());
}

// Keyed by descriptor address: two descriptor objects are two providers even when their names
// match.
ElementBase& ContainerCore::elementOf(const ProviderBase& provider)
{
    if (m_disposing)
        throw ProviderDisposedError("provider container is being destroyed");
    auto it = m_elements.find(&provider);
    if (it == m_elements.end())
        it = m_elements.emplace(&provider, provider.createElement(*this)).first;
    return *it->second;
}

ElementBase* ContainerCore::existingElement(const ProviderBase& provider) const
{
    auto it = m_elements.find(&provider);
    return it == m_elements.end() ? nullptr : it->second.get();
}

void ContainerCore::setOverride(const ProviderBase& provider, std::shared_ptr<const void> create)
{
    // Replaces an earlier override; an element not made yet picks it up at its first build, since
    // the create function is looked up at each build.
    m_overrides[&provider] = std::move(create);
    if (ElementBase* element = existingElement(provider))
        runOrDefer([weak = element->weak_from_this()] {
            if (auto target = weak.lock())
                target->invalidate();
        });
}

const void* ContainerCore::overrideOf(const ProviderBase& provider) const
{
    auto it = m_overrides.find(&provider);
    return it == m_overrides.end() ? nullptr : it->second.get();
}

void ContainerCore::runOrDefer(std::function<void()> operation)
{
    if (m_disposing)
        return;
    // Example: a listener notified at depth 2 sets a state; the set is queued and runs only when
    // both passes have ended and the depth is back to 0.
    if (m_notificationDepth > 0) {
        m_deferred.push_back(std::move(operation));
        return;
    }
    operation();
}

void ContainerCore::endNotification()
{
    // Only the end of the outermost pass drains the queue.
    if (--m_notificationDepth == 0)
        drainDeferred();
}

void ContainerCore::drainDeferred()
{
    // In the order they were made. An operation's own notification pass
    // defers what its listeners do and drains it when it ends.
    while (!m_deferred.empty() && !m_disposing) {
        // Front first each time, so the order holds even when a nested pass inside an operation
        // drains part of the queue itself.
        std::function<void()> operation = std::move(m_deferred.front());
        m_deferred.pop_front();
        operation();
    }
}

} // namespace detail

Ref::Ref(std::weak_ptr<detail::ContainerCore> core, std::weak_ptr<detail::ElementBase> owner,
         std::uint64_t generation, bool isRoot)
    : m_core(std::move(core))
    , m_owner(std::move(owner))
    , m_generation(generation)
    , m_isRoot(isRoot)
{
}

std::shared_ptr<detail::ContainerCore> Ref::lockCore() const
{
    auto core = m_core.lock();
    // A core in the middle of its destructor counts as gone too.
    if (!core || core->isDisposing())
        throw ProviderDisposedError("provider container is gone");
    return core;
}

std::shared_ptr<detail::ElementBase> Ref::currentOwner() const
{
    auto owner = m_owner.lock();
    // Null for a Ref whose build was ended or replaced; watch and listen then register nothing.
    if (!owner || owner->generation() != m_generation)
        return nullptr;
    return owner;
}

bool Ref::isCurrent() const
{
    auto core = m_core.lock();
    // The container's own Ref has no owner and stays current as long as the core lives.
    return core && !core->isDisposing() && (m_isRoot || currentOwner() != nullptr);
}

void Ref::invalidate(const ProviderBase& provider) const
{
    auto core = lockCore();
    // Only an element that exists is invalidated; a provider never built stays unbuilt. The
    // provider is held by reference, as descriptors are long-lived objects.
    core->runOrDefer([weak = std::weak_ptr<detail::ContainerCore>(core), &provider] {
        auto target = weak.lock();
        if (!target)
            return;
        if (detail::ElementBase* element = target->existingElement(provider))
            element->invalidate();
    });
}

} // namespace cf
