#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

class QFileDialog;

namespace cf {

// Opens a configured file dialog window-modal (it deletes itself once
// closed) and answers the non-empty paths it accepted: none when it was
// cancelled or went away. Resumes on a later turn of the event loop, never
// inside the dialog's own close or destruction.
QCoro::Task<QStringList> runFileDialog(QFileDialog* dialog);

} // namespace cf
