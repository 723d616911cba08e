#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "features/recordings/logic/recordings_controller.h"
#include "platform/state/providers.h"

class QWidget;

namespace cf {

// Asks where to save a file; no value when the user cancels. Tests put a
// picker of their own in the container instead of the file dialog.
using RecordingSavePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context, RecordingSaveRequest)>;

// The window-modal save dialog over the window of `context`; it runs no
// event loop of its own.
QCoro::Task<std::optional<QString>> pickSavePathWithDialog(QWidget* context, RecordingSaveRequest request);

extern const Provider<RecordingSavePicker> recordingSavePickerProvider;

} // namespace cf
