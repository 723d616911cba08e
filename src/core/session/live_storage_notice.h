#pragma once

#include <optional>

#include <QString>

namespace cf {

// What a meeting state's message says of the live meeting's storage. The
// core sends one declared text for each state of the meeting's audio and
// its lines, so the state is read from which text it is, never from words
// in it.
struct LiveStorageNotice {
    // The recording stopped (it may go on again once writes succeed).
    bool recordingStopped = false;
    // Transcript lines wait for the database to take them.
    bool linesWaiting = false;

    bool operator==(const LiveStorageNotice&) const = default;
};

// nullopt when the message is no storage notice.
std::optional<LiveStorageNotice> liveStorageNoticeOf(const std::optional<QString>& message);

// Whether the message says that an automatic end of the live meeting (the
// duration limit's or a too long pause's) could not be stored.
bool isAutoEndFailure(const std::optional<QString>& message);

} // namespace cf
