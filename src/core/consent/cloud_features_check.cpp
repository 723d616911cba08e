#include "core/consent/cloud_features_check.h"

#include <exception>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"

namespace cf {

QCoro::Task<CloudFeaturesState> readCloudFeatures(std::shared_ptr<const SettingsPort> port)
{
    std::exception_ptr failure;
    try {
        const bool enabled = co_await port->cloudFeaturesEnabled();
        co_return enabled ? CloudFeaturesState::on : CloudFeaturesState::off;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = thrownText(failure);
    cfWarn(QStringLiteral("consent"), QStringLiteral("云端功能开关读取失败，按核心的答复处理: ") + text, text);
    co_return CloudFeaturesState::unknown;
}

QString cloudFeaturesOffMessage(const QString& feature)
{
    return feature + QStringLiteral("需要云端功能，当前已关闭。请在「设置 → 云端功能」中开启后再试。");
}

} // namespace cf
