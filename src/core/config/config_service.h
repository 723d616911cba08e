#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/confera_api_port.h"

namespace cf {

// The application's access to the core's key-value store (keys in
// config_keys.h) and to the user's work terms. No cache: every read asks
// the core. Each call logs its own failure under "config" and yields a Fail;
// none throws. Values are never logged.
class ConfigService final {
public:
    explicit ConfigService(std::shared_ptr<const ConferaApiPort> port);

    // None when the key was never written.
    QCoro::Task<Result<std::optional<QString>>> get(const QString& key) const;
    QCoro::Task<Result<void>> set(const QString& key, const QString& value) const;
    // None when the terms were never stored.
    QCoro::Task<Result<std::optional<QList<QString>>>> getWorkBackground() const;
    QCoro::Task<Result<void>> setWorkBackground(const QList<QString>& terms) const;

private:
    std::shared_ptr<const ConferaApiPort> m_port;
};

} // namespace cf
