#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/config/settings.h"
#include "core/errors/result.h"
#include "native/generated/settings_port.h"

namespace cf {

// The application's access to the core's key-value store (keys in
// config_keys.h) and to the user's work terms. No cache: every read asks
// the core. Each call logs its own failure under "config" and yields a Fail;
// none throws. Values are never logged.
class ConfigService final {
public:
    explicit ConfigService(std::shared_ptr<const SettingsPort> port);

    // None when the key was never written.
    QCoro::Task<Result<std::optional<QString>>> get(const QString& key) const;
    QCoro::Task<Result<void>> set(const QString& key, const QString& value) const;
    // The setting's value, its default when nothing readable is stored.
    template <typename T>
    QCoro::Task<Result<T>> read(Setting<T> setting) const;
    template <typename T>
    QCoro::Task<Result<void>> write(const Setting<T>& setting, const T& value) const;
    // None when the terms were never stored.
    QCoro::Task<Result<std::optional<QList<QString>>>> getWorkBackground() const;
    QCoro::Task<Result<void>> setWorkBackground(const QList<QString>& terms) const;

private:
    std::shared_ptr<const SettingsPort> m_port;
};

template <typename T>
QCoro::Task<Result<T>> ConfigService::read(Setting<T> setting) const
{
    const Result<std::optional<QString>> stored = co_await get(setting.keyText());
    if (const Fail* failure = stored.failure())
        co_return *failure;
    co_return Success<T>(setting.valueOf(stored.success()->value()));
}

template <typename T>
QCoro::Task<Result<void>> ConfigService::write(const Setting<T>& setting, const T& value) const
{
    return set(setting.keyText(), setting.format(value));
}

} // namespace cf
