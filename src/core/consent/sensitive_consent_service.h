#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/account_port.h"
#include "platform/state/providers.h"

namespace cf {

// The separate consent to cloud processing as the core keeps it: calls
// that never throw, each logging its failure under "consent" as the
// fail-closed refusal it leads to.
class SensitiveConsentService final {
public:
    explicit SensitiveConsentService(std::shared_ptr<const AccountPort> port) : m_port(std::move(port)) {}

    // The version on record; none when no consent was ever given.
    QCoro::Task<Result<std::optional<QString>>> versionOnRecord() const;
    // Records the consent of `version`.
    QCoro::Task<Result<void>> give(QString version) const;

private:
    std::shared_ptr<const AccountPort> m_port;
};

extern const Provider<std::shared_ptr<const SensitiveConsentService>> sensitiveConsentServiceProvider;

} // namespace cf
