#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "runtime/call.h"

namespace cfcore {

// The login-state subscribers and the state they last heard of (or had at
// subscription), for the database it was read from.
class LoginStateBroadcast final {
public:
    // Whether the state last told is that of the database at `dbPath`.
    bool knowsStateOf(const std::string& dbPath) const;
    void remember(bool loggedIn, const std::string& dbPath);
    void subscribe(StreamSink<AuthState> sink) { m_sinks.push_back(std::move(sink)); }
    // Tells every subscriber when the state differs from the one last told;
    // a subscriber whose port is gone has cancelled and is dropped.
    void publishIfChanged(bool loggedIn, const std::string& dbPath);

private:
    std::vector<StreamSink<AuthState>> m_sinks;
    std::optional<bool> m_announcedLoggedIn;
    std::string m_announcedForPath;
};

} // namespace cfcore
