#pragma once

#include <qcoro/qcorotask.h>

namespace cf {

struct ProxyConfig;
struct SettingsNotice;
struct SettingsQuestion;

// What the settings actions ask of the page showing them. An action may
// end after the page has gone (a logout sends the user elsewhere), so the
// controller keeps the host for as long as the action runs and the host
// answers for a page that is no longer there.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // Whether the page is still shown; a load applies nothing once it is not.
    virtual bool isShown() const = 0;
    // Shown on the page while it is; a notice that outlives the page where
    // the user is now.
    virtual void notify(const SettingsNotice& notice) = 0;
    // A destructive question; false when the page has gone.
    virtual QCoro::Task<bool> confirm(SettingsQuestion question) = 0;
    // The proxy configuration read from the core, shown while the page is.
    virtual void showProxy(const ProxyConfig& proxy) = 0;
};

} // namespace cf
