/*
 * Keeps the last login state told and the database path it came from, and sends AuthState to every
 * sink only when the state or the path differs.
 */
#include "common/login_state_broadcast.h"

#include <algorithm>

#include "cfcore/generated/core_types_wire.h"

namespace cfcore {

// The optional is tested only for holding a value, so a recorded logged-out state matches the path
// as well as a logged-in one.
bool LoginStateBroadcast::knowsStateOf(const std::string& dbPath) const
{
    return m_announcedLoggedIn && m_announcedForPath == dbPath;
}

void LoginStateBroadcast::remember(bool loggedIn, const std::string& dbPath)
{
    m_announcedLoggedIn = loggedIn;
    m_announcedForPath = dbPath;
}

void LoginStateBroadcast::publishIfChanged(bool loggedIn, const std::string& dbPath)
{
    if (m_announcedLoggedIn == loggedIn && m_announcedForPath == dbPath)
        return;
    remember(loggedIn, dbPath);
    std::erase_if(m_sinks, [loggedIn](StreamSink<AuthState>& sink) { return !sink.add(AuthState{loggedIn}); });
}

} // namespace cfcore
