#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/router/route_argument.h"

namespace cf {

struct RouteDefinition {
    QString pattern;  // "/home", "/postmeeting/:meetingId"
    bool inShell;     // shown inside the sidebar shell
};

// One entry of the navigation stack.
struct RouteState {
    QString location;                         // "/postmeeting/m1"
    QString pattern;                          // "/postmeeting/:meetingId"; empty when nothing matched
    QHash<QString, QString> pathParameters;   // {"meetingId": "m1"}
    RouteArgument argument;
    bool inShell = false;
    std::uint64_t key = 0;                    // unique per entry: a page's identity

    bool isNotFound() const { return pattern.isEmpty(); }
    QString parameter(const QString& name) const { return pathParameters.value(name); }
};

// Matches a location against the table; the first matching pattern wins.
// The query part (after '?') is ignored.
std::optional<RouteState> matchRoute(const QList<RouteDefinition>& routes, const QString& location);

// A small declarative router: a table of routes, a stack of locations, and
// a redirect that runs on every navigation and on every refresh. `go`
// replaces the stack, `push` opens a location on top and completes when it
// is popped, `pop` goes back. Widgets watch stackChanged(); the router
// itself knows nothing of them. UI thread only.
class Router final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Router)

public:
    // Returns the location to go to instead, or nothing to stay.
    using Redirect = std::function<std::optional<QString>(const RouteState& target)>;

    Router(QList<RouteDefinition> routes, QString initialLocation, Redirect redirect, QObject* parent = nullptr);
    ~Router() override;

    // Resolves the initial location (through the redirect).
    void start();

    void go(const QString& location, RouteArgument argument = {});
    QCoro::Task<RouteArgument> push(const QString& location, RouteArgument argument = {});
    bool canPop() const { return m_stack.size() > 1; }
    void pop(RouteArgument result = {});

    // A page holding work that leaving would drop (a note being edited)
    // answers whether a navigation the user starts may replace it; true
    // goes on. One check at a time, the last one set; it goes with its owner.
    using LeaveCheck = std::function<QCoro::Task<bool>()>;
    void setLeaveCheck(QObject* owner, LeaveCheck check);
    void clearLeaveCheck(const QObject* owner);

    // Asks the leave check, if one is set; true when nothing holds the
    // user back. While it is being asked, a second question answers false.
    QCoro::Task<bool> confirmLeave();
    // go(), for a navigation the user starts: the leave check is asked
    // first, and a navigation that happens meanwhile wins over this one.
    QCoro::Task<void> requestGo(QString location, RouteArgument argument = {});

    // Runs the redirect again for the current location, e.g. after a flag
    // it reads has changed.
    void refresh();

    const QList<RouteState>& stack() const { return m_stack; }
    const RouteState& current() const;

    // A chain of redirects longer than this is a loop: it stops where it is.
    static constexpr int kMaxRedirects = 8;

signals:
    void stackChanged();

private:
    struct Pending;

    // Applies the redirect chain to a target, cut after kMaxRedirects hops.
    RouteState resolve(const QString& location, RouteArgument argument);
    RouteState makeState(const QString& location, RouteArgument argument);
    void completePopped(const RouteState& popped, RouteArgument result);

    QList<RouteDefinition> m_routes;
    QString m_initialLocation;
    Redirect m_redirect;
    QList<RouteState> m_stack;
    std::uint64_t m_nextKey = 1;
    QHash<std::uint64_t, std::shared_ptr<Pending>> m_pending;
    QPointer<QObject> m_leaveCheckOwner;
    LeaveCheck m_leaveCheck;
    bool m_askingToLeave = false;
};

} // namespace cf
