#pragma once

#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

#include "core/consent/cloud_features_check.h"
#include "native/generated/settings_port.h"
#include "platform/state/providers.h"

namespace cf {

// What a start asks of the core before the meeting service starts the
// meeting: whether the cloud features it needs are switched on.
class MeetingStartService final {
public:
    explicit MeetingStartService(std::shared_ptr<const SettingsPort> settings) : m_settings(std::move(settings)) {}

    // The switch as the core reports it; unknown (and logged) when it could
    // not be read, so that the start goes on and the core's own refusal
    // reaches the screen.
    QCoro::Task<CloudFeaturesState> cloudFeatures() const;

private:
    std::shared_ptr<const SettingsPort> m_settings;
};

extern const Provider<std::shared_ptr<const MeetingStartService>> meetingStartServiceProvider;

} // namespace cf
