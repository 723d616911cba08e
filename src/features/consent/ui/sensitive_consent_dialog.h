#pragma once

#include <qcoro/qcorotask.h>

#include "core/consent/sensitive_consent.h"

class QWidget;

namespace cf {

class Ref;
class Router;

// The gate with the shared confirmation dialog as its notice, snack bars on
// `context` and the privacy page one tap away. `router` is where the
// privacy page is pushed: the router of the page that asks.
QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(QWidget* context, Ref ref, Router* router);

} // namespace cf
