#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/consent/sensitive_consent.h"
#include "platform/router/route_argument.h"

namespace cf {

// What the meeting page's logic needs of the screen that shows it. The view
// implements it; tests use a fake. Every call runs on the UI thread. A start
// with the cloud features asks the sensitive-data consent through it, with
// its notice over this page.
class MeetingPageHost : public SensitiveConsentHost {
public:
    ~MeetingPageHost() override = default;

    // Whether the page is still the one on screen; the logic applies a
    // result only while it is.
    bool isShown() const override = 0;

    // Snack bars on the page: info and error style.
    virtual void showInfo(const QString& message) = 0;
    void showError(const QString& message) override = 0;

    // The confirmation dialog with the default cancel label; true only when
    // the user confirmed, false when cancelled or dismissed.
    virtual QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel,
                                      bool destructive) = 0;

    // Replaces the page with `location`.
    virtual void go(const QString& location, RouteArgument argument = {}) = 0;
    // Pops the page when there is a previous one; false when there is none.
    virtual bool back() = 0;

protected:
    MeetingPageHost() = default;
    MeetingPageHost(const MeetingPageHost&) = default;
    MeetingPageHost& operator=(const MeetingPageHost&) = default;
};

} // namespace cf
