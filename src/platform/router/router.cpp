/*
 * Matches locations against the route table and keeps the navigation stack, with a fresh key for
 * each entry. Every go, push and refresh passes through the redirect hook, for up to kMaxRedirects
 * hops. A push parks its coroutine on a shared Pending record stored by entry key. Whatever later
 * removes that entry (pop, go or the destructor) fills in the result through completePopped and
 * resumes the waiter. confirmLeave and requestGo place a single leave question before a navigation
 * the user starts.
 */
#include "platform/router/router.h"

#include <coroutine>
#include <stdexcept>

#include <QStringList>
#include <QUrl>

namespace cf {

namespace {

QString pathOf(const QString& location)
{
    // Everything from the first '?' on is dropped, so "/home?tab=2" matches as "/home".
    const qsizetype query = location.indexOf(QLatin1Char('?'));
    return query < 0 ? location : location.left(query);
}

QStringList segments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

// A pushed entry waiting for its pop.
struct Router::Pending {
    std::optional<RouteArgument> result;
    std::coroutine_handle<> waiter;

    // A constructor, not an aggregate: see src/platform/async/README.md.
    struct Awaiter {
        explicit Awaiter(std::shared_ptr<Pending> p) : pending(std::move(p)) {}
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->result.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
        RouteArgument await_resume() { return std::move(*pending->result); }
    };
};

std::optional<RouteState> matchRoute(const QList<RouteDefinition>& routes, const QString& location)
{
    const QStringList parts = segments(pathOf(location));
    for (const RouteDefinition& route : routes) {
        const QStringList pattern = segments(route.pattern);
        // Patterns with a different segment count never match, so "/a/:id" matches neither "/a"
        // nor "/a/b/c".
        if (pattern.size() != parts.size())
            continue;
        QHash<QString, QString> parameters;
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            // A segment starting with ':' matches any text, which is stored under the name without
            // the colon; e.g. ":meetingId" against "m1".
            if (pattern[i].startsWith(QLatin1Char(':'))) {
                // Pages that build a location percent-encode the ids in it;
                // the split at "/" came first, so "%2F" stays inside.
                parameters.insert(pattern[i].mid(1), QUrl::fromPercentEncoding(parts[i].toUtf8()));
            } else {
                matches = pattern[i] == parts[i];
            }
        }
        if (!matches)
            continue;
        RouteState state;
        state.location = location;
        state.pattern = route.pattern;
        state.pathParameters = parameters;
        state.inShell = route.inShell;
        return state;
    }
    return std::nullopt;
}

Router::Router(QList<RouteDefinition> routes, QString initialLocation, Redirect redirect, QObject* parent)
    : QObject(parent)
    , m_routes(std::move(routes))
    , m_initialLocation(std::move(initialLocation))
    , m_redirect(std::move(redirect))
{
}

Router::~Router()
{
    // Pushes still waiting complete with no result rather than never.
    const auto pending = m_pending;
    m_pending.clear();
    for (const auto& p : pending) {
        p->result = RouteArgument();
        if (auto waiter = std::exchange(p->waiter, nullptr))
            waiter.resume();
    }
}

RouteState Router::makeState(const QString& location, RouteArgument argument)
{
    RouteState state = matchRoute(m_routes, location).value_or(RouteState{});
    // An unmatched location keeps its text so pages can show it; its empty pattern marks it as not
    // found.
    if (state.isNotFound())
        state.location = location;
    state.argument = std::move(argument);
    // Keys only grow, so each new entry differs from every earlier one, and requestGo can detect a
    // navigation by a changed key.
    state.key = m_nextKey++;
    return state;
}

RouteState Router::resolve(const QString& location, RouteArgument argument)
{
    RouteState target = makeState(location, std::move(argument));
    for (int hops = 0; m_redirect && hops < kMaxRedirects; ++hops) {
        const std::optional<QString> next = m_redirect(target);
        // The chain stops when the hook answers nothing or answers the same location.
        if (!next || *next == target.location)
            return target;
        // A redirect starts a fresh navigation: the argument stays behind.
        target = makeState(*next, {});
    }
    // Reached only after kMaxRedirects hops without settling; the last target is kept.
    if (m_redirect)
        qWarning("Router: redirect loop cut at %s", qUtf8Printable(target.location));
    return target;
}

void Router::start()
{
    go(m_initialLocation);
}

const RouteState& Router::current() const
{
    if (m_stack.isEmpty())
        throw std::logic_error("Router has not been started");
    return m_stack.last();
}

void Router::go(const QString& location, RouteArgument argument)
{
    RouteState state = resolve(location, std::move(argument));
    // The stack becomes just the new entry. The signal goes out before the replaced pushes
    // complete, so their waiters already see the new stack.
    const QList<RouteState> replaced = std::exchange(m_stack, {state});
    emit stackChanged();
    for (const RouteState& old : replaced)
        completePopped(old, {});
}

QCoro::Task<RouteArgument> Router::push(const QString& location, RouteArgument argument)
{
    RouteState state = resolve(location, std::move(argument));
    const std::uint64_t key = state.key;
    auto pending = std::make_shared<Pending>();
    m_pending.insert(key, pending);
    m_stack.append(std::move(state));
    emit stackChanged();
    co_return co_await Pending::Awaiter(pending);
}

void Router::pop(RouteArgument result)
{
    if (!canPop())
        return;
    const RouteState popped = m_stack.takeLast();
    emit stackChanged();
    completePopped(popped, std::move(result));
}

void Router::setLeaveCheck(QObject* owner, LeaveCheck check)
{
    m_leaveCheckOwner = owner;
    m_leaveCheck = std::move(check);
}

void Router::clearLeaveCheck(const QObject* owner)
{
    // A page clearing its check cannot drop a check that another owner set later.
    if (m_leaveCheckOwner != owner)
        return;
    m_leaveCheckOwner = nullptr;
    m_leaveCheck = nullptr;
}

QCoro::Task<bool> Router::confirmLeave()
{
    if (m_askingToLeave)
        co_return false;
    // The owner is held by QPointer, so a destroyed owner also counts as no check.
    if (!m_leaveCheckOwner || !m_leaveCheck)
        co_return true;
    const QPointer<Router> self(this);
    // A copy: the owner may replace or clear its check while it is asked.
    const LeaveCheck check = m_leaveCheck;
    // Resets the asking flag however the coroutine ends, including by exception or destruction,
    // but only while the router still exists.
    struct Asking {
        QPointer<Router> router;
        ~Asking()
        {
            if (router)
                router->m_askingToLeave = false;
        }
    };
    m_askingToLeave = true;
    const Asking asking{self};
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> asked = check();
    const bool leave = co_await std::move(asked);
    co_return leave;
}

QCoro::Task<void> Router::requestGo(QString location, RouteArgument argument)
{
    const QPointer<Router> self(this);
    // Every navigation makes a new entry: one shown while the user was asked
    // means something else has moved on meanwhile.
    const auto shownKey = [this] { return m_stack.isEmpty() ? 0 : m_stack.last().key; };
    const std::uint64_t before = shownKey();
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> asked = confirmLeave();
    const bool leave = co_await std::move(asked);
    // The QPointer covers the router being destroyed while the question was open.
    if (!self || !leave || shownKey() != before)
        co_return;
    go(location, std::move(argument));
}

void Router::refresh()
{
    if (m_stack.isEmpty() || !m_redirect)
        return;
    const RouteState& here = m_stack.last();
    const std::optional<QString> next = m_redirect(here);
    // Navigates only when the redirect now points elsewhere; go then discards the whole stack,
    // pushed entries included.
    if (next && *next != here.location)
        go(*next);
}

void Router::completePopped(const RouteState& popped, RouteArgument result)
{
    // Entries that were never pushed have no Pending record and are skipped.
    const auto pending = m_pending.take(popped.key);
    if (!pending)
        return;
    pending->result = std::move(result);
    // There is nothing to resume when the push has not suspended yet; await_ready then finds the
    // result already set.
    if (auto waiter = std::exchange(pending->waiter, nullptr))
        waiter.resume();
}

} // namespace cf
