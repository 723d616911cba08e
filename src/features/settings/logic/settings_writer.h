#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/cf_exception.h"
#include "platform/state/providers.h"

namespace cf {

class ConfigService;

// Writes the stored preferences one key at a time. Each key has at most one
// write in flight; a value asked for meanwhile waits, and a newer one
// replaces it, so an older value never lands after a newer one. Only the
// key that changed is written: rewriting every key from the page's state
// would store defaults over values whose read had failed.
class SettingsWriter final : public std::enable_shared_from_this<SettingsWriter> {
public:
    // Called for a write that failed, with its key and the service's error.
    using FailureHandler = std::function<void(const QString& key, const CfException& error)>;

    explicit SettingsWriter(std::shared_ptr<const ConfigService> config);

    // Not awaited; the write goes on when the caller has gone.
    void write(const QString& key, const QString& value, FailureHandler onFail);

    // No write in flight or waiting.
    bool isIdle() const;

private:
    struct PendingWrite {
        QString value;
        FailureHandler onFail;
    };
    struct KeySlot {
        bool inFlight = false;
        std::optional<PendingWrite> pending;
    };

    static QCoro::Task<void> drain(std::shared_ptr<SettingsWriter> self, QString key);

    std::shared_ptr<const ConfigService> m_config;
    std::map<QString, KeySlot> m_slots;
};

// One writer per configuration service, so that writes of every visit of
// the settings page share the same order.
extern const Provider<std::shared_ptr<SettingsWriter>> settingsWriterProvider;

} // namespace cf
