#pragma once

#include <functional>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/library/logic/resume_dialog_controller.h"
#include "features/library/logic/resume_dialog_rules.h"
#include "native/generated/core_types.h"

class QWidget;

namespace cf {

class Router;

// The recovery dialog of a meeting an earlier run left recording: resume
// it or archive it. `onProcessing` hears true once a choice is made and
// false when its core calls are done. Completes when all of that is done;
// a screen gone meanwhile is not touched, its messages still reach the
// snack-bar host it had. Neither choice closes the meeting recording now:
// resuming ends it first when the user agrees, archiving cleans up nothing
// else. It reaches the core only through the `services` its page hands it.
QCoro::Task<void> showResumeDialog(QWidget* context, ResumeDialogServices services, Router* router, Meeting meeting,
                                   ResumeDialogCaller caller, std::function<void(bool)> onProcessing = {});

} // namespace cf
