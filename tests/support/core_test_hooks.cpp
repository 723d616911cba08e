/*
 * Calls test hooks exported by the native core library, which must already be loaded in the
 * process. Each wrapper looks up its symbol by name, casts it to the expected signature and
 * forwards the arguments. Scripted replies are sent as one buffer of length-prefixed records. The
 * frame builders produce byte payloads, each starting with a one-byte tag: 0 data, 1 error, 2 end,
 * 3 panic. driveCoreUntil combines the manual clock with short event-loop spins.
 */
#include "support/core_test_hooks.h"

#include <chrono>
#include <stdexcept>

#include <dlfcn.h>

#include <QDir>
#include <QFile>

#include "support/run_task.h"

namespace cf::test {

namespace {

using LastRequestFn = std::int32_t (*)(std::int32_t*, std::uint8_t*, std::int32_t);
using ScriptFn = bool (*)(std::int32_t, const std::uint8_t*, std::int64_t);
using CreateRecordingFn = bool (*)(const char*, std::int64_t);

// The library handle is looked up once in a static. If the lambda throws, the static stays
// uninitialised and the next call tries again.
void* boundSymbol(const char* name)
{
    static void* library = [] {
        const QString path = QDir(qEnvironmentVariable("CORE_NATIVE_LIB_DIR")).filePath(QStringLiteral("libcf_core.so"));
        // RTLD_NOLOAD returns a handle only for a library already in the process; it never loads
        // one.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            throw std::runtime_error("the core library is not loaded: " + path.toStdString());
        return handle;
    }();
    void* symbol = dlsym(library, name);
    if (!symbol)
        throw std::runtime_error(std::string("missing test hook ") + name);
    return symbol;
}

// Writes v as 4 bytes, low byte first: 0x01020304 becomes 04 03 02 01.
void appendU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

std::optional<std::pair<std::int32_t, QByteArray>> lastDecodedRequest()
{
    auto fn = reinterpret_cast<LastRequestFn>(boundSymbol("cfcore_test_last_request"));
    std::int32_t functionId = 0;
    // The first call passes no buffer and only asks for the length. A negative length means there
    // is no request to report.
    const std::int32_t length = fn(&functionId, nullptr, 0);
    if (length < 0)
        return std::nullopt;
    QByteArray bytes(length, '\0');
    // The second call fills a buffer of exactly that length and sets functionId again.
    fn(&functionId, reinterpret_cast<std::uint8_t*>(bytes.data()), length);
    return std::make_pair(functionId, bytes);
}

void scriptNextReply(std::int32_t functionId, const std::vector<ScriptedFrame>& frames)
{
    QByteArray encoded;
    // Each frame is one flag byte (1 when toSink), a 4-byte length and the message. A message "ab"
    // for the sink encodes as 01 02 00 00 00 'a' 'b'.
    for (const auto& frame : frames) {
        encoded.append(frame.toSink ? '\1' : '\0');
        appendU32(encoded, static_cast<std::uint32_t>(frame.message.size()));
        encoded.append(frame.message);
    }
    auto fn = reinterpret_cast<ScriptFn>(boundSymbol("cfcore_test_script"));
    // A false return from the hook becomes an exception, so a script that was not accepted cannot
    // pass silently.
    if (!fn(functionId, reinterpret_cast<const std::uint8_t*>(encoded.constData()), encoded.size()))
        throw std::runtime_error("the core refused the script (is CF_CORE_TEST_HOOKS set?)");
}

bool createTestRecording(const QByteArray& meetingId, std::int64_t durationMs)
{
    auto fn = reinterpret_cast<CreateRecordingFn>(boundSymbol("cfcore_test_create_recording"));
    return fn(meetingId.constData(), durationMs);
}

bool setCoreSpeedFactor(double factor)
{
    return reinterpret_cast<bool (*)(double)>(boundSymbol("cfcore_test_set_speed_factor"))(factor);
}

bool useManualCoreClock(std::int64_t startMs)
{
    return reinterpret_cast<bool (*)(std::int64_t)>(boundSymbol("cfcore_test_use_manual_clock"))(startMs);
}

bool advanceCoreClock(std::int64_t ms)
{
    return reinterpret_cast<bool (*)(std::int64_t)>(boundSymbol("cfcore_test_advance_clock"))(ms);
}

bool failNextCoreCalls(const char* operation, std::int32_t count, const char* code)
{
    using Fn = bool (*)(const char*, std::int32_t, const char*);
    return reinterpret_cast<Fn>(boundSymbol("cfcore_test_fail_next"))(operation, count, code);
}

bool disconnectMeetingAt(std::int64_t positionMs)
{
    return reinterpret_cast<bool (*)(std::int64_t)>(boundSymbol("cfcore_test_disconnect_at"))(positionMs);
}

bool failMeetingPersistenceAt(std::int64_t positionMs)
{
    return reinterpret_cast<bool (*)(std::int64_t)>(boundSymbol("cfcore_test_persist_failed_at"))(positionMs);
}

bool failCoreWritesAfter(std::int64_t bytes, int errorNumber)
{
    using Fn = bool (*)(std::int64_t, std::int32_t);
    return reinterpret_cast<Fn>(boundSymbol("cfcore_test_fail_writes_after"))(bytes, errorNumber);
}

bool setMeetingDurationLimit(std::int64_t limitMs)
{
    return reinterpret_cast<bool (*)(std::int64_t)>(boundSymbol("cfcore_test_set_duration_limit"))(limitMs);
}

std::int64_t burstMeeting(std::int64_t meetingMs)
{
    return reinterpret_cast<std::int64_t (*)(std::int64_t)>(boundSymbol("cfcore_test_burst"))(meetingMs);
}

bool fillCoreDisk(bool full)
{
    return reinterpret_cast<bool (*)(std::int32_t)>(boundSymbol("cfcore_test_fill_disk"))(full ? 1 : 0);
}

// Each step advances the manual clock by 20 ms, then spins the event loop for 2 ms. The loop stops
// early when done() holds, and returns false if the clock refuses to advance. done() is checked
// once more after the last step, so steps = 0 just reports done().
bool driveCoreUntil(const std::function<bool()>& done, int steps)
{
    for (int i = 0; i < steps; ++i) {
        if (done())
            return true;
        if (!advanceCoreClock(20))
            return false;
        spinFor(std::chrono::milliseconds(2));
    }
    return done();
}

// A 4-byte little-endian length, then the bytes themselves.
QByteArray wireString(const QByteArray& utf8)
{
    QByteArray out;
    appendU32(out, static_cast<std::uint32_t>(utf8.size()));
    out.append(utf8);
    return out;
}

QByteArray dataFrame(const QByteArray& payload)
{
    return QByteArray(1, '\0') + payload;
}

QByteArray errorFrame(const QString& code, const QString& message)
{
    // Carries both a code and a message after tag 1.
    return QByteArray(1, '\1') + wireString(code.toUtf8()) + wireString(message.toUtf8());
}

QByteArray streamErrorFrame(const QString& message)
{
    // Shares tag 1 with errorFrame but carries only a message, with no code.
    return QByteArray(1, '\1') + wireString(message.toUtf8());
}

QByteArray endFrame()
{
    return QByteArray(1, '\2');
}

QByteArray panicFrame(const QString& message)
{
    return QByteArray(1, '\3') + wireString(message.toUtf8());
}

} // namespace cf::test
