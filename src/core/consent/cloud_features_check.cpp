/*
 * Reads the cloud-features switch through the settings port and folds any failure into the unknown
 * state after logging it, so a start is never refused just because the read went wrong.
 */
#include "core/consent/cloud_features_check.h"

#include <exception>

#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"

namespace cf {

QCoro::Task<CloudFeaturesState> readCloudFeatures(std::shared_ptr<const SettingsPort> port)
{
    // guardCall's handler receives the failure and what was thrown; here it only logs the thrown
    // text under "consent". The task is named before it is awaited.
    QCoro::Task<Result<bool>> reading =
        guardCall([port] { return port->cloudFeaturesEnabled(); }, [](const Fail&, std::exception_ptr thrown) {
            const QString text = thrownText(thrown);
            cfWarn(QStringLiteral("consent"), QStringLiteral("云端功能开关读取失败，按核心的答复处理: ") + text, text);
        });
    const Result<bool> read = co_await reading;
    if (const Success<bool>* enabled = read.success())
        co_return enabled->value() ? CloudFeaturesState::on : CloudFeaturesState::off;
    // A failed read yields unknown rather than off, so the start goes on instead of showing the
    // switch-off dialog.
    co_return CloudFeaturesState::unknown;
}

QString cloudFeaturesOffMessage(const QString& feature)
{
    return feature + QStringLiteral("需要云端功能，当前已关闭。请在「设置 → 云端功能」中开启后再试。");
}

} // namespace cf
