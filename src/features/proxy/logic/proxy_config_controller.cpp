/*
 * Keeps the proxy form's state as a ProxyPanelModel value and publishes a whole new copy through
 * setState for every change. Edits copy the current state, change one field and pass through
 * publishEdit. load, testConnection and save are coroutines that mark the state busy, await the
 * service, then read state() again before writing, so edits made during the wait are kept. Each
 * one holds a QPointer to the controller and its own copy of the service pointer, and stops
 * without touching anything if the controller was destroyed during the await.
 */
#include "features/proxy/logic/proxy_config_controller.h"

#include <utility>

#include <QPointer>

#include "core/errors/cf_error_code.h"
#include "core/errors/cf_exception.h"
#include "features/proxy/logic/proxy_config_host.h"
#include "features/proxy/logic/proxy_config_service.h"

namespace cf {

ProxyConfigController::ProxyConfigController(std::shared_ptr<const ProxyConfigService> service, ProxyConfigHost& host)
    : StateController(ProxyConfigViewState{})
    , m_service(std::move(service))
    , m_host(host)
{
}

ProxyConfigController::~ProxyConfigController() = default;

void ProxyConfigController::chooseMode(ProxyMode mode)
{
    // Before the stored setting has loaded, a mode choice is ignored; the host and port edits
    // below have no such check.
    if (!state().loaded)
        return;
    ProxyConfigViewState next = state();
    next.mode = mode;
    publishEdit(std::move(next));
}

void ProxyConfigController::editHost(const QString& text)
{
    ProxyConfigViewState next = state();
    next.host = text;
    publishEdit(std::move(next));
}

void ProxyConfigController::editPort(const QString& text)
{
    ProxyConfigViewState next = state();
    next.port = text;
    publishEdit(std::move(next));
}

// Any edit clears the core's complaint about the last save.
void ProxyConfigController::publishEdit(ProxyConfigViewState next)
{
    if (next.serverHostError)
        next.serverHostError = std::nullopt;
    setState(std::move(next));
}

QCoro::Task<void> ProxyConfigController::load()
{
    const QPointer<ProxyConfigController> self(this);
    // A local copy keeps the service alive across the await even if the controller and its
    // m_service are destroyed meanwhile.
    const std::shared_ptr<const ProxyConfigService> service = m_service;
    const Result<ProxyConfig> loaded = co_await service->load();
    // The service has already logged a failure; here a failure only leaves the state as it was.
    if (!self || !loaded.isSuccess())
        co_return;
    // Replaces the whole state, discarding any edits made before the load finished.
    setState(ProxyPanelModel::fromLoaded(loaded.success()->value()));
}

QCoro::Task<void> ProxyConfigController::testConnection()
{
    if (!state().canTest())
        co_return;
    const QPointer<ProxyConfigController> self(this);
    // Taken before the await, so the test uses the values shown when it started even if the fields
    // change meanwhile.
    const ProxyConfig draft = state().draft();
    ProxyConfigViewState testing = state();
    testing.testing = true;
    testing.probeResult.reset();
    setState(std::move(testing));
    const std::shared_ptr<const ProxyConfigService> service = m_service;
    const Result<ProxyProbeResult> probed = co_await service->testConnection(draft);
    if (!self)
        co_return;
    ProxyConfigViewState tested = state();
    // A service failure is shown as a failed probe with reason gatewayUnreachable and no latency
    // or proxy status.
    tested.probeResult =
        probed.fold([](const ProxyProbeResult& result) { return result; },
                    [](const CfException&) {
                        return ProxyProbeResult{false, std::nullopt, ProbeFailReason::gatewayUnreachable, std::nullopt};
                    });
    tested.testing = false;
    setState(std::move(tested));
}

QCoro::Task<void> ProxyConfigController::save()
{
    if (!state().canSave())
        co_return;
    const QPointer<ProxyConfigController> self(this);
    const ProxyConfig draft = state().draft();
    ProxyConfigViewState saving = state();
    saving.saving = true;
    setState(std::move(saving));
    const std::shared_ptr<const ProxyConfigService> service = m_service;
    const Result<void> saved = co_await service->save(draft);
    if (!self)
        co_return;
    const Fail* failure = saved.failure();
    // Only proxyConfigInvalid counts as a refusal, and its user message is shown beside the host
    // field.
    const bool refused = failure && failure->error().code() == CfErrorCode::proxyConfigInvalid;
    ProxyConfigViewState next = state();
    next.saving = false;
    if (refused)
        next.serverHostError = failure->error().userMessage();
    setState(std::move(next));
    // loadedConfig is still the value from the last load, since save does not update it, so saving
    // changed values reports that a restart is needed.
    if (!failure) {
        m_host.proxySaved();
        m_host.showSuccess(proxySavedMessage(draft, state().loadedConfig));
    } else if (!refused) {
        m_host.showError(QStringLiteral("代理设置保存失败，请重试"));
    }
}

} // namespace cf
