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

// Where save dialogs start: the folder of the file last saved to in this
// run, else the user's documents folder, else the home folder; never the
// process's working folder, which a user neither chose nor knows.
QString saveDialogStartFolder();
// Notes the folder of a path the user chose to save to, for the next one.
void rememberSaveFolder(const QString& path);
// Points a save dialog at the start folder with the suggested file name.
void startSaveDialog(QFileDialog* dialog, const QString& suggestedName);

} // namespace cf
