#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "features/postmeeting/logic/note_format.h"
#include "native/generated/core_types.h"
#include "native/generated/notes_port.h"
#include "platform/state/providers.h"

namespace cf {

// The note of one meeting as the core stores it (Markdown): read, save,
// share, and written to a file the user picks. Never throws for a failure
// of the core or of the file.
class NoteService final {
public:
    // The save-file dialog: title, suggested file name, the one allowed
    // extension; the chosen path or none when cancelled.
    using ChooseSavePath =
        std::function<QCoro::Task<std::optional<QString>>(QString title, QString suggestedName, QString extension)>;

    explicit NoteService(std::shared_ptr<const NotesPort> port);

    QCoro::Task<Result<QString>> exportMarkdown(QString meetingId) const;
    QCoro::Task<Result<bool>> hasNote(QString meetingId) const;
    QCoro::Task<Result<bool>> isGenerating(QString meetingId) const;
    // Generates the note anew in `style`; the core stores it.
    QCoro::Task<Result<MeetingNote>> regenerate(QString meetingId, SummaryStyle style) const;
    QCoro::Task<Result<void>> save(QString content, QString meetingId) const;
    QCoro::Task<Result<ShareNoteResponse>> share(QString meetingId, QString title) const;
    // Reads the stored note afresh, asks for the target and writes it there
    // through a temporary file, so a failed write leaves an existing file as
    // it was. The path written, or none when the dialog was cancelled.
    QCoro::Task<Result<std::optional<QString>>> saveAsFile(NoteFormat format, QString meetingId,
                                                           ChooseSavePath chooseSavePath) const;

    // The extension and the suggested file name; only [A-Za-z0-9_-] of the
    // meeting id go into the name.
    static std::pair<QString, QString> formatToFile(NoteFormat format, const QString& meetingId);
    // The file's content. May throw what the writers throw.
    static QByteArray buildFileBytes(NoteFormat format, const QString& markdown);

private:
    std::shared_ptr<const NotesPort> m_port;
};

// What the user is told when a file cannot be written for `errorNumber`: a
// full disk, which the user can act on; none for any other reason, which
// is told as "导出失败: <the reason>".
std::optional<QString> fileWriteFailureText(int errorNumber);

extern const Provider<std::shared_ptr<const NoteService>> noteServiceProvider;

} // namespace cf
