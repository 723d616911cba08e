#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/importing/logic/importing_page_host.h"
#include "platform/state/providers.h"

class QWidget;

namespace cf {

// Asks for one media file; none when the user cancels. Tests put a picker
// of their own in the container.
using AudioFilePicker = std::function<QCoro::Task<std::optional<PickedMediaFile>>(QWidget* context)>;

// The window-modal open dialog over the window of `context`, filtered to
// the accepted media extensions; it runs no event loop of its own.
QCoro::Task<std::optional<PickedMediaFile>> pickAudioFileWithDialog(QWidget* context);

extern const Provider<AudioFilePicker> audioFilePickerProvider;

} // namespace cf
