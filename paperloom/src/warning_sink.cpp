/*
 * Holds one warning sink for the whole process behind a mutex, both created on first use; warn
 * sends to it, or to qWarning when it is empty.
 */
#include "warning_sink.h"

#include <mutex>
#include <utility>

#include <QDebug>

namespace paperloom {

namespace {

std::mutex &sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

WarningSink &currentSink()
{
    static WarningSink sink;
    return sink;
}

} // namespace

void setWarningSink(WarningSink sink)
{
    const std::lock_guard lock(sinkMutex());
    currentSink() = std::move(sink);
}

void warn(const QString &message)
{
    // The sink is copied under the lock and called after it is released, so a sink that warns or
    // replaces the sink does not deadlock.
    WarningSink sink;
    {
        const std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (!sink) {
        qWarning().noquote() << message;
        return;
    }
    sink(message);
}

} // namespace paperloom
