/*
 * Reads the cloud switch through a provider-built service and runs the gate that every start
 * passes. The gate checks the switch, offers the settings while the switch is off, then runs the
 * start's own consents. The screen's presence is checked again after each await before the gate
 * goes on.
 */
#include "core/consent/start_gate.h"

#include <utility>

#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

QCoro::Task<CloudFeaturesState> CloudFeaturesService::state() const
{
    return readCloudFeatures(m_settings);
}

const Provider<std::shared_ptr<const CloudFeaturesService>>
    cloudFeaturesServiceProvider("cloudFeaturesServiceProvider",
                                 [](Ref ref) -> std::shared_ptr<const CloudFeaturesService> {
                                     return std::make_shared<CloudFeaturesService>(ref.watch(apiPortProvider));
                                 });

QCoro::Task<StartGatePass> passStartGate(std::shared_ptr<const CloudFeaturesService> cloud, QPointer<QObject> owner,
                                         StartGateHost& host, StartGate gate)
{
    // Tests the owner pointer first, so isShown is never called once the owner is gone; it is
    // called again after every await.
    const auto shown = [&] { return owner && host.isShown(); };
    // The switch first: the user learns that the cloud is off before any
    // consent is asked for what it would process.
    const bool cloudOff = co_await cloud->state() == CloudFeaturesState::off;
    if (!shown())
        co_return StartGatePass::stopped;
    if (cloudOff) {
        const CloudOffChoice choice = co_await host.offerCloudSettings();
        if (!shown())
            co_return StartGatePass::stopped;
        if (choice == CloudOffChoice::openSettings) {
            host.openCloudSettings();
            co_return StartGatePass::toSettings;
        }
        // Both a cancel and a startLocally where the gate forbids a local start end as cancelled.
        if (choice != CloudOffChoice::startLocally || !gate.localStartAllowed)
            co_return StartGatePass::cancelled;
    }
    // Example: the switch is off, the user picks startLocally and localStartAllowed is true. Then
    // consents(false) runs, and the gate returns localOnly if the user agrees and the screen is
    // still shown.
    const bool consented = co_await gate.consents(!cloudOff);
    if (!consented || !shown())
        co_return StartGatePass::stopped;
    co_return cloudOff ? StartGatePass::localOnly : StartGatePass::cloud;
}

} // namespace cf
