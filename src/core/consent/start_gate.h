#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "core/consent/cloud_features_check.h"
#include "core/consent/start_gate_pass.h"
#include "native/generated/settings_port.h"
#include "platform/state/providers.h"

namespace cf {

// The cloud-features switch as the starts read it (a meeting, an import).
class CloudFeaturesService final {
public:
    explicit CloudFeaturesService(std::shared_ptr<const SettingsPort> settings)
        : m_settings(std::move(settings))
    {
    }

    // Unknown (and logged) when it could not be read, so that the start
    // goes on and the core's own refusal reaches the screen.
    QCoro::Task<CloudFeaturesState> state() const;

private:
    std::shared_ptr<const SettingsPort> m_settings;
};

extern const Provider<std::shared_ptr<const CloudFeaturesService>> cloudFeaturesServiceProvider;

// How the user answered "云端功能已关闭".
enum class CloudOffChoice {
    // "去设置"
    openSettings,
    // "仍然开始": only where the start can do without the cloud.
    startLocally,
    // Cancelled or dismissed.
    cancel,
};

// What the gate before a start needs of the screen that starts.
class StartGateHost {
public:
    virtual ~StartGateHost() = default;

    // Whether the screen is still the one on screen.
    virtual bool isShown() const = 0;
    // "云端功能已关闭" with "去设置", and "仍然开始" where the start can go
    // on locally.
    virtual QCoro::Task<CloudOffChoice> offerCloudSettings() = 0;
    // The settings over the screen at the cloud-features switch.
    virtual void openCloudSettings() = 0;

protected:
    StartGateHost() = default;
    StartGateHost(const StartGateHost&) = default;
    StartGateHost& operator=(const StartGateHost&) = default;
};

struct StartGate {
    // Whether the start can do without the cloud features (a meeting then
    // records locally); otherwise the switch being off stops it.
    bool localStartAllowed = false;
    // The consents the start asks once the switch is passed; `cloudOn` says
    // whether the cloud features take part. False stops the start.
    std::function<QCoro::Task<bool>(bool cloudOn)> consents;
};

// The one gate before a start: the cloud-features switch, the offer of the
// settings while it is off, then the start's consents. The host is reached
// only while `owner` lives and the host is shown; the consents run only
// then.
QCoro::Task<StartGatePass> passStartGate(std::shared_ptr<const CloudFeaturesService> cloud, QPointer<QObject> owner,
                                         StartGateHost& host, StartGate gate);

} // namespace cf
