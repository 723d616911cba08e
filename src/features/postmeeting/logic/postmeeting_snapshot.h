#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"

namespace cf {

class ImportFailureReasons;
class MeetingService;
class NoteService;
class PostMeetingTranscriptService;

// What a post-meeting snapshot is read through.
struct PostMeetingSnapshotServices {
    std::shared_ptr<const NoteService> notes;
    std::shared_ptr<const MeetingService> meetings;
    std::shared_ptr<const PostMeetingTranscriptService> transcript;
    std::shared_ptr<const ImportFailureReasons> importFailures;
};

// The meeting as the core's meetings list has it.
struct PostMeetingImportStatus {
    // An audio import whose transcription has not finished.
    bool importing = false;
    // An import that failed, with the reason to show for it.
    std::optional<QString> importFailure;

    bool operator==(const PostMeetingImportStatus&) const = default;
};

// One meeting as the core told it, read by readPostMeetingSnapshot. A part
// that is none could not be read (its warning is logged); the export's
// failure keeps its Fail, whose message is what the user is shown.
struct PostMeetingSnapshot {
    // The note as Markdown, or the transcript when the meeting has none.
    Result<QString> exported;
    std::optional<bool> hasNote;
    std::optional<bool> generating;
    // Also read when the meeting is not in the list: then neither holds.
    std::optional<PostMeetingImportStatus> importStatus;
    // The gaps' summed length; windows that end before they start left out.
    std::optional<qint64> networkGapTotalMs;
};

// Asked after every read; false stops the reading there.
using PostMeetingSnapshotWanted = std::function<bool()>;

// Reads the note export, whether there is a note, whether one is being
// generated, the meeting's entry in the meetings list and its network gaps,
// one after another. A failed read is logged and the others still run.
// None once `stillWanted` says no: no further read is made and nothing of
// the read it followed is logged.
QCoro::Task<std::optional<PostMeetingSnapshot>>
readPostMeetingSnapshot(PostMeetingSnapshotServices services, QString meetingId, PostMeetingSnapshotWanted stillWanted);

} // namespace cf
