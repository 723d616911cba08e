#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/meetings/meeting_card_rules.h"
#include "native/generated/core_types.h"

namespace cf {

// What the home page's logic asks of the screen showing it. Every call
// runs on the UI thread.
class HomeHost {
public:
    virtual ~HomeHost() = default;

    // Replaces the page with `location`.
    virtual void go(const QString& location) = 0;
    // Goes to the screen that opens `meeting` as `kind` asks; false, and
    // nowhere, when no screen can.
    virtual bool openMeetingScreen(MeetingOpenKind kind, const Meeting& meeting) = 0;
    virtual void showInfo(const QString& message) = 0;
    virtual void showError(const QString& message) = 0;
    // The recovery dialog of an interrupted recording; completes when it and
    // its core calls are done. The banner is busy while the chosen action
    // runs (setRecoveryBusy).
    virtual QCoro::Task<void> offerRecovery(Meeting meeting) = 0;

protected:
    HomeHost() = default;
    HomeHost(const HomeHost&) = default;
    HomeHost& operator=(const HomeHost&) = default;
};

} // namespace cf
