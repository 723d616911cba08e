#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/errors/cf_exception.h"
#include "core/errors/result.h"
#include "platform/state/providers.h"

namespace cf {

// Writes the stored preferences one key at a time. Each key has at most one
// write in flight; a value asked for meanwhile waits, and a newer one
// replaces it, so an older value never lands after a newer one. Only the
// key that changed is written: rewriting every key from the page's state
// would store defaults over values whose read had failed.
class SettingsWriter final : public std::enable_shared_from_this<SettingsWriter> {
public:
    // Called for a write that failed, with its key and the service's error.
    using FailureHandler = std::function<void(const QString& key, const CfException& error)>;

    explicit SettingsWriter(std::shared_ptr<PreferencesService> preferences);

    // Not awaited; the write goes on when the caller has gone.
    template <typename T>
    void write(const Setting<T>& setting, const T& value, FailureHandler onFail);

    // No write in flight or waiting.
    bool isIdle() const;

private:
    using Store = std::function<QCoro::Task<Result<void>>(PreferencesService&)>;
    struct PendingWrite {
        Store store;
        FailureHandler onFail;
    };
    struct KeySlot {
        bool inFlight = false;
        std::optional<PendingWrite> pending;
    };

    void enqueue(const QString& key, Store store, FailureHandler onFail);
    static QCoro::Task<void> drain(std::shared_ptr<SettingsWriter> self, QString key);

    std::shared_ptr<PreferencesService> m_preferences;
    std::map<QString, KeySlot> m_slots;
};

template <typename T>
void SettingsWriter::write(const Setting<T>& setting, const T& value, FailureHandler onFail)
{
    enqueue(setting.keyText(),
            [setting, value](PreferencesService& preferences) { return preferences.write(setting, value); },
            std::move(onFail));
}

// One writer per preferences service, so that writes of every visit of
// the settings page share the same order.
extern const Provider<std::shared_ptr<SettingsWriter>> settingsWriterProvider;

} // namespace cf
