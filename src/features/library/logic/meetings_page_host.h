#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/meetings/meeting_card_rules.h"
#include "native/generated/core_types.h"

namespace cf {

struct MeetingsDeleteQuestion;

// What the meetings page's logic asks of the screen showing it. Every call
// runs on the UI thread.
class MeetingsPageHost {
public:
    virtual ~MeetingsPageHost() = default;

    // True only when the user confirmed the delete.
    virtual QCoro::Task<bool> confirmDelete(MeetingsDeleteQuestion question) = 0;
    virtual void showError(const QString& message) = 0;
    // Goes to the screen that opens `meeting` as `kind` asks; false, and
    // nowhere, when no screen can.
    virtual bool openMeetingScreen(MeetingOpenKind kind, const Meeting& meeting) = 0;
    // The recovery dialog of an interrupted recording; completes when it and
    // its core calls are done. With `marksBusy` the card is busy while the
    // chosen action runs (setResumeBusy).
    virtual QCoro::Task<void> offerRecovery(Meeting meeting, bool marksBusy) = 0;
    // The rename dialog of a finished meeting.
    virtual QCoro::Task<void> rename(Meeting meeting) = 0;

protected:
    MeetingsPageHost() = default;
    MeetingsPageHost(const MeetingsPageHost&) = default;
    MeetingsPageHost& operator=(const MeetingsPageHost&) = default;
};

} // namespace cf
