#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/close/close_gatekeeper.h"
#include "platform/state/providers.h"

namespace cf {

// The global key of the root navigator: the widget the routed application
// shows in, set by whoever shows it. Dialogs of the close flow open there;
// without it there is no dialog context.
class AppNavigatorKey final {
public:
    QWidget* currentContext() const { return m_context.data(); }
    void attach(QWidget* context) { m_context = context; }

private:
    QPointer<QWidget> m_context;
};
AppNavigatorKey& appNavigatorKey();

// True once the bootstrap has succeeded and the login and onboarded flags
// are both known (either value).
extern const Provider<bool> appReadyProvider;

using HardExitFunction = std::function<QCoro::Task<void>(QString reason)>;
extern const Provider<HardExitFunction> hardExitProvider;

// The gatekeeper wired to the configuration, the meeting controller, the
// tray and the close dialogs.
extern const Provider<std::shared_ptr<CloseGatekeeper>> closeGatekeeperProvider;

} // namespace cf
