#pragma once

#include <qcoro/qcorotask.h>

#include "features/meeting/logic/pre_meeting_page_controller.h"

class QWidget;

namespace cf {

// Asks once whether meeting audio may be kept, encrypted, on this device:
// "同意", "拒绝", or dismissed without an answer.
QCoro::Task<RecordingConsentAnswer> showRecordingConsentDialog(QWidget* context);

} // namespace cf
