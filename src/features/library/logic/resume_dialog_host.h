#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

struct ResumeDialogForm;

// What the recovery of an interrupted recording asks of the screen that
// opened it. The screen may go while the core works: its messages still
// reach the place they would have been shown, and nothing else is touched.
class ResumeDialogHost {
public:
    virtual ~ResumeDialogHost() = default;

    // Whether the screen that opened the dialog is still there.
    virtual bool isShown() const = 0;
    // The recovery dialog: true for its confirm button, false for the
    // secondary one, none for a cancel or a dismissal.
    virtual QCoro::Task<std::optional<bool>> ask(ResumeDialogForm form) = 0;
    // "结束当前会议" before a resume; true only when the user confirmed.
    virtual QCoro::Task<bool> confirmEndCurrent(QString message, QString confirmKey) = 0;
    virtual void showError(const QString& message) = 0;
    // The resumed meeting's live screen, when the screen and its router are
    // still there.
    virtual void openResumedMeeting(const QString& meetingId) = 0;
    // True once a choice is made, false when its core calls are done.
    virtual void setProcessing(bool processing) = 0;

protected:
    ResumeDialogHost() = default;
    ResumeDialogHost(const ResumeDialogHost&) = default;
    ResumeDialogHost& operator=(const ResumeDialogHost&) = default;
};

} // namespace cf
