#pragma once

#include <memory>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/proxy/logic/proxy_panel_model.h"
#include "platform/state/state_controller.h"

namespace cf {

class ProxyConfigHost;
class ProxyConfigService;

// The form's state is the panel model; the controller publishes a new one
// for every change.
using ProxyConfigViewState = ProxyPanelModel;

// The proxy form without its widgets: nothing can be changed before the
// stored setting has been read, a test runs through the proxy typed, and a
// save the core refuses names the field. Results that arrive after the
// controller is gone are dropped.
class ProxyConfigController final : public StateController<ProxyConfigViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyConfigController)

public:
    ProxyConfigController(std::shared_ptr<const ProxyConfigService> service, ProxyConfigHost& host);
    ~ProxyConfigController() override;

    void chooseMode(ProxyMode mode);
    void editHost(const QString& text);
    void editPort(const QString& text);
    // A failed read leaves the form unloaded: fields and buttons stay off.
    QCoro::Task<void> load();
    QCoro::Task<void> testConnection();
    QCoro::Task<void> save();

private:
    void publishEdit(ProxyConfigViewState next);

    std::shared_ptr<const ProxyConfigService> m_service;
    ProxyConfigHost& m_host;
};

} // namespace cf
