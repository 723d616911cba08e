#pragma once

#include <cstdint>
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

// Frame builders.
QByteArray dataFrame(const QByteArray& payload = {});
QByteArray errorFrame(const QString& code, const QString& message);
QByteArray streamErrorFrame(const QString& message);
QByteArray endFrame();
QByteArray panicFrame(const QString& message);
QByteArray wireString(const QByteArray& utf8);

} // namespace cf::test
