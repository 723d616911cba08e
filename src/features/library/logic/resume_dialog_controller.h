#pragma once

#include <memory>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/library/logic/resume_dialog_rules.h"
#include "native/generated/core_types.h"

namespace cf {

class MeetingController;
class MeetingService;
class MeetingsListController;
class ProviderContainer;
class ResumeDialogHost;

// What the recovery reaches the core through.
struct ResumeDialogServices {
    std::shared_ptr<const MeetingService> meetings;
    // The live meeting: ended first when the user agrees.
    std::shared_ptr<MeetingController> live;
    // Loaded again after an archive, when the caller's list asks for it.
    std::shared_ptr<MeetingsListController> list;
};

// The recovery of a meeting an earlier run left recording: asks the host's
// dialog, then resumes it (ending the current one first when the user
// agrees) or archives it. Neither choice closes the meeting recording now:
// resuming ends it first, archiving cleans up nothing else.
class ResumeDialogController final {
public:
    ResumeDialogController(ResumeDialogServices services, ResumeDialogHost& host);

    // Completes when the dialog and its core calls are done.
    QCoro::Task<void> run(Meeting meeting, ResumeDialogCaller caller);

private:
    QCoro::Task<bool> endCurrentBeforeResume(const Meeting& meeting, const ResumeDialogVariant& variant);
    QCoro::Task<void> resume(const Meeting& meeting, const ResumeDialogVariant& variant);
    QCoro::Task<void> archive(const Meeting& meeting, const ResumeDialogVariant& variant);

    ResumeDialogServices m_services;
    ResumeDialogHost& m_host;
};

// What the recovery is shown with: the services and holders of `container`,
// read when the dialog opens.
ResumeDialogServices composeResumeDialogServices(ProviderContainer& container);

} // namespace cf
