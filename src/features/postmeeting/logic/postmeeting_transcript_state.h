#pragma once

#include <cstddef>
#include <optional>

#include <QList>
#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// The final transcript of the meeting open on the post-meeting page, as the
// core last returned it. Immutable; copy-with replaces single fields.
struct PostMeetingTranscriptState {
    bool loading = true;
    QList<TranscriptSegment> segments;
    QList<NetworkGap> gaps;
    // The core's order after a load; segments starred since are appended.
    QList<KeySegment> keySegments;
    // The user message of the last failed load.
    std::optional<QString> error;

    PostMeetingTranscriptState withLoading(bool value) const;
    PostMeetingTranscriptState withSegments(QList<TranscriptSegment> value) const;
    PostMeetingTranscriptState withGaps(QList<NetworkGap> value) const;
    PostMeetingTranscriptState withKeySegments(QList<KeySegment> value) const;
    PostMeetingTranscriptState withError(std::optional<QString> value) const;

    bool operator==(const PostMeetingTranscriptState&) const = default;
    QString toString() const;
};

std::size_t qHash(const PostMeetingTranscriptState& state, std::size_t seed = 0) noexcept;

// One undoable change of the transcript: the texts undo writes back.
struct TranscriptEditRecord {
    QList<SegmentTextOriginal> originals;
    // "编辑 1 段" or "替换 <find>→<replacement>（<n> 处）".
    QString label;

    bool operator==(const TranscriptEditRecord&) const = default;
};

inline constexpr qsizetype kTranscriptUndoDepth = 20;

// The undo stack of the meeting open on the post-meeting page, oldest
// first, at most kTranscriptUndoDepth records.
struct TranscriptEditState {
    QList<TranscriptEditRecord> records;

    bool operator==(const TranscriptEditState&) const = default;
};

QString transcriptEditLabel();
QString transcriptReplaceLabel(const QString& find, const QString& replacement, std::uint32_t count);

} // namespace cf
