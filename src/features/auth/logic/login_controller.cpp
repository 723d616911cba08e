#include "features/auth/logic/login_controller.h"

#include <utility>

#include <QUuid>

#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/providers/core_providers.h"
#include "features/auth/logic/auth_service.h"
#include "platform/state/provider_container.h"

namespace cf {

LoginServices LoginServices::of(ProviderContainer& container)
{
    return {container.read(authServiceProvider), container.read(preferencesServiceProvider)};
}

LoginController::LoginController(LoginServices services)
    : m_services(std::move(services))
{
}

QCoro::Task<Result<qint64>> LoginController::sendSms(QString phone) const
{
    const std::shared_ptr<const AuthService> auth = m_services.auth;
    co_return co_await auth->sendSms(phone);
}

QCoro::Task<Result<AuthResult>> LoginController::login(QString phone, QString code) const
{
    const LoginServices services = m_services;
    const Result<QString> stored = co_await services.preferences->read(settings::deviceId);
    const bool haveStoredId = stored.isSuccess() && !stored.success()->value().isEmpty();
    const QString deviceId =
        haveStoredId ? stored.success()->value() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (stored.isSuccess())
        co_await services.preferences->write(settings::deviceId, deviceId);
    co_return co_await services.auth->login(phone, code, deviceId);
}

} // namespace cf
