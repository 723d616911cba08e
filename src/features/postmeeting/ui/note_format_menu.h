#pragma once

#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/postmeeting/logic/note_format.h"

class QWidget;

namespace cf {

// The export formats under `anchor` (4 px below its bottom edge, at its
// left edge): Markdown, PDF, Word. The chosen format, or none when the menu
// is dismissed or the anchor is gone.
QCoro::Task<std::optional<NoteFormat>> showNoteFormatMenu(QWidget* anchor);

// The save-file dialog over the window of `context`, offering
// `suggestedName` and files with `extension` ("md", "pdf", "docx"). The
// chosen path, given that extension when it has none; none when cancelled.
QCoro::Task<std::optional<QString>> chooseNoteSavePath(QWidget* context, QString title, QString suggestedName,
                                                       QString extension);

} // namespace cf
