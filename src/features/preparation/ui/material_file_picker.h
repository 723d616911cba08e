#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "platform/state/providers.h"

class QWidget;

namespace cf {

// Asks for reference files of any type, several at once; an empty list when
// the user cancels. Tests put a picker of their own in the container.
using MaterialFilePicker = std::function<QCoro::Task<QStringList>(QWidget* context)>;

// The window-modal open dialog over the window of `context`; it runs no
// event loop of its own.
QCoro::Task<QStringList> pickMaterialFilesWithDialog(QWidget* context);

extern const Provider<MaterialFilePicker> materialFilePickerProvider;

} // namespace cf
