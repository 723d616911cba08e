#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace cf {

class Router;

// The notice of the sensitive-data consent as the shared confirmation
// dialog over `context`, with the privacy page one tap away; true only when
// the user agreed. `router` is where the privacy page is pushed: the router
// of the page that asks.
QCoro::Task<bool> showSensitiveConsentNotice(QWidget* context, Router* router);

} // namespace cf
