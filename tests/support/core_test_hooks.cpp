#include "support/core_test_hooks.h"

#include <stdexcept>

#include <dlfcn.h>

#include <QDir>
#include <QFile>

namespace cf::test {

namespace {

using LastRequestFn = std::int32_t (*)(std::int32_t*, std::uint8_t*, std::int32_t);
using ScriptFn = bool (*)(std::int32_t, const std::uint8_t*, std::int64_t);
using CreateRecordingFn = bool (*)(const char*, std::int64_t);

void* boundSymbol(const char* name)
{
    static void* library = [] {
        const QString path = QDir(qEnvironmentVariable("CORE_NATIVE_LIB_DIR")).filePath(QStringLiteral("libcf_core.so"));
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
    const std::int32_t length = fn(&functionId, nullptr, 0);
    if (length < 0)
        return std::nullopt;
    QByteArray bytes(length, '\0');
    fn(&functionId, reinterpret_cast<std::uint8_t*>(bytes.data()), length);
    return std::make_pair(functionId, bytes);
}

void scriptNextReply(std::int32_t functionId, const std::vector<ScriptedFrame>& frames)
{
    QByteArray encoded;
    for (const auto& frame : frames) {
        encoded.append(frame.toSink ? '\1' : '\0');
        appendU32(encoded, static_cast<std::uint32_t>(frame.message.size()));
        encoded.append(frame.message);
    }
    auto fn = reinterpret_cast<ScriptFn>(boundSymbol("cfcore_test_script"));
    if (!fn(functionId, reinterpret_cast<const std::uint8_t*>(encoded.constData()), encoded.size()))
        throw std::runtime_error("the core refused the script (is CF_CORE_TEST_HOOKS set?)");
}

bool createTestRecording(const QByteArray& meetingId, std::int64_t durationMs)
{
    auto fn = reinterpret_cast<CreateRecordingFn>(boundSymbol("cfcore_test_create_recording"));
    return fn(meetingId.constData(), durationMs);
}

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
    return QByteArray(1, '\1') + wireString(code.toUtf8()) + wireString(message.toUtf8());
}

QByteArray streamErrorFrame(const QString& message)
{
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
