/*
 * Installs the start-up error hooks and turns exceptions into a text and a demangled type name for
 * the crash log. The terminate handler, the event-dispatch override and the zone handler each go
 * through describeException and logCrash, under their own crash source. installPlatformErrorHook
 * also adds fatal-signal logging and a counter that feeds statistics.
 */
#include "app/startup/error_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>

#include "core/stats/exception_bucket.h"
#include "core/stats/stats.h"
#include "platform/async/uncaught_error.h"

namespace cf {

namespace {

QString demangle(const char* mangled)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, so the result is freed with std::free. When status is
    // not 0, the mangled name is shown as it is.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(mangled);
}

QString currentStack()
{
    // At most 64 frames are captured; outer frames beyond that are lost.
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols.get()[i]);
    return lines.join(QLatin1Char('\n'));
}

[[noreturn]] void onTerminate()
{
    // Inside terminate, current_exception is non-null only when terminate was reached because of
    // an exception.
    if (std::exception_ptr error = std::current_exception())
        logUncaught(CrashSource::platformError, error, currentStack());
    else
        logCrash(CrashSource::platformError, QStringLiteral("std::terminate called without an exception"),
                 currentStack());
    // Logged above; the abort's own record would only repeat it.
    skipNextAbortRecord();
    std::abort();
}

} // namespace

DescribedError describeException(std::exception_ptr error)
{
    try {
        // Rethrowing is the only way to reach the type and message held by an exception_ptr.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return {QString::fromUtf8(e.what()), demangle(typeid(e).name())};
    } catch (...) {
        // Inside the catch-all the runtime still knows the thrown type. A thrown int, for example,
        // becomes "unknown exception" with type name "int".
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {QStringLiteral("unknown exception"), type ? demangle(type->name()) : QString()};
    }
}

void logUncaught(CrashSource source, std::exception_ptr error, const std::optional<QString>& stack)
{
    const DescribedError described = describeException(error);
    logCrash(source, described.text, stack, described.typeName);
}

ConferaApplication::ConferaApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool ConferaApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const DescribedError described = describeException(std::current_exception());
        logCrash(CrashSource::frameworkError, described.text, std::nullopt, described.typeName);
        std::fprintf(stderr, "Uncaught error in an event handler: %s\n", described.text.toLocal8Bit().constData());
        return false;
    }
}

void installPlatformErrorHook()
{
    std::set_terminate(&onTerminate);
    // An abort (the C library's on a corrupted heap) or a crash never
    // reaches the terminate handler.
    installFatalSignalLogging();
    // Every hook counts the error once; before the bootstrap opened the
    // core, statistics do nothing.
    setUiUncaughtCounter([](const QString& typeName) {
        Stats::log(QStringLiteral("ui_uncaught"), {{QStringLiteral("type"), exceptionBucketOfTypeName(typeName)}});
    });
}

void installZoneErrorHook()
{
    setUncaughtErrorHandler([](std::exception_ptr error) { logUncaught(CrashSource::zoneError, error); });
}

} // namespace cf
