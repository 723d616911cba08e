/*
 * Feeds a callback the recording-enabled preference. A listener passes on every later write, and
 * one asynchronous first read supplies the stored value. That first answer is dropped if a write
 * was already heard or the context object is gone. The shared counter is how the read learns of
 * the listener's writes.
 */
#include "features/postmeeting/logic/recording_preference.h"

#include <memory>
#include <utility>

#include <QObject>
#include <QPointer>

#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "platform/async/spawn.h"

namespace cf {

namespace {

// How many writes the listener has heard; shared by the listener and the
// first read.
struct HeardWrites {
    int count = 0;
};

QCoro::Task<void> readOnce(std::shared_ptr<PreferencesService> preferences, QPointer<QObject> context,
                           std::shared_ptr<const HeardWrites> heard, std::function<void(bool)> apply)
{
    const Result<bool> stored = co_await preferences->read(settings::recordingEnabled);
    // context is checked after the await because the object may have been destroyed while the read
    // was pending. A failed read leaves apply uncalled.
    if (!context || heard->count > 0)
        co_return;
    if (const Success<bool>* value = stored.success())
        apply(value->value());
}

} // namespace

void followRecordingEnabled(std::shared_ptr<PreferencesService> preferences, QObject* context,
                            std::function<void(bool)> apply)
{
    const auto heard = std::make_shared<HeardWrites>();
    // The listener is registered before the read is spawned, so any write after this point is
    // counted before the read can answer.
    preferences->listen<bool>(settings::recordingEnabled, context, [heard, apply](const bool& enabled) {
        ++heard->count;
        apply(enabled);
    });
    spawn(readOnce(preferences, QPointer<QObject>(context), heard, std::move(apply)));
}

} // namespace cf
