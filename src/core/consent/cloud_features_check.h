#pragma once

#include <memory>

#include <QString>

#include <qcoro/qcorotask.h>

#include "native/generated/settings_port.h"

namespace cf {

// The cloud-features switch as a start finds it before it asks for the
// sensitive-data consent: live transcription and import transcription run
// in the cloud, so with the switch off neither can start.
enum class CloudFeaturesState {
    on,
    off,
    // The switch could not be read; the start goes on and the core's own
    // refusal, if any, reaches the screen.
    unknown,
};

QCoro::Task<CloudFeaturesState> readCloudFeatures(std::shared_ptr<const SettingsPort> port);

// The dialog that offers the way to the switch ("去设置").
inline const QString kCloudFeaturesOffTitle = QStringLiteral("云端功能已关闭");
inline const QString kCloudFeaturesSettingsLabel = QStringLiteral("去设置");
QString cloudFeaturesOffMessage(const QString& feature);

} // namespace cf
