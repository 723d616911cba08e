#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

struct SettingsNotice;
struct SettingsQuestion;

// What the settings page's actions ask of the page showing them. An action
// may end after the page has gone (a logout sends the user elsewhere), so
// the controller keeps the host for as long as the action runs and the
// host answers for a page that is no longer there.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // Shown on the page while it is; a notice that outlives the page where
    // the user is now.
    virtual void notify(const SettingsNotice& notice) = 0;
    // A failed save of the work terms, shown with a retry that saves
    // `terms` again.
    virtual void offerTermsSaveRetry(const SettingsNotice& notice, QList<QString> terms) = 0;
    // A destructive question; false when the page has gone.
    virtual QCoro::Task<bool> confirm(SettingsQuestion question) = 0;
    // Opens the network proxy page and completes when the user is back;
    // false when there is nowhere to go.
    virtual QCoro::Task<bool> openNetworkProxy() = 0;
};

} // namespace cf
