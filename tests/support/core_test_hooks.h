#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

namespace cf::test {

// The stand-in core's test hooks, bound from the already loaded library.
// They work only when the test runs with CF_CORE_TEST_HOOKS set.
struct ScriptedFrame {
    bool toSink;
    QByteArray message;  // action byte + payload
};

// What the core decoded for the latest request, written back in wire order.
std::optional<std::pair<std::int32_t, QByteArray>> lastDecodedRequest();

// Answers the next request with `functionId` with these frames instead of
// the core's own handler.
void scriptNextReply(std::int32_t functionId, const std::vector<ScriptedFrame>& frames);

// Writes a short WAV as the recording of meetingId in the open account.
bool createTestRecording(const QByteArray& meetingId, std::int64_t durationMs);

// The core's clock: a speed factor for its timers and simulated latencies,
// or a manual clock standing at startMs that only advanceClock moves
// (running every timer due on the way before it returns).
bool setCoreSpeedFactor(double factor);
bool useManualCoreClock(std::int64_t startMs);
bool advanceCoreClock(std::int64_t ms);
// Faults of the live meeting: the next `count` calls of `operation` fail
// with `code`; at a meeting-clock time the speech link drops or the
// persistence fails (negative: never).
bool failNextCoreCalls(const char* operation, std::int32_t count, const char* code);
bool disconnectMeetingAt(std::int64_t positionMs);
bool failMeetingPersistenceAt(std::int64_t positionMs);
// After `bytes` more bytes every file write of the core fails with
// `errorNumber` (ENOSPC: a full disk); negative bytes ends that.
bool failCoreWritesAfter(std::int64_t bytes, int errorNumber);
// The duration limit of a meeting; 0 restores the default.
bool setMeetingDurationLimit(std::int64_t limitMs);
// Runs the live meeting meetingMs ahead at once; the finals it gave, -1
// when none records.
std::int64_t burstMeeting(std::int64_t meetingMs);
// The disk the core writes to is full (every write of its databases and
// files fails as with no space left) or has space again.
bool fillCoreDisk(bool full);
// Moves the core's clock 20 ms at a time, letting its replies (from its own
// thread) arrive after each step, until `done` holds; false when it never
// does within `steps` steps or the clock does not move.
bool driveCoreUntil(const std::function<bool()>& done, int steps = 4000);

// Frame builders.
QByteArray dataFrame(const QByteArray& payload = {});
QByteArray errorFrame(const QString& code, const QString& message);
QByteArray streamErrorFrame(const QString& message);
QByteArray endFrame();
QByteArray panicFrame(const QString& message);
QByteArray wireString(const QByteArray& utf8);

} // namespace cf::test
