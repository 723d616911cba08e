#pragma once

#include <optional>
#include <variant>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include "native/generated/core_types.h"
#include "platform/list/list_model_base.h"

namespace cf {

// One entry of the drawer's list: a segment or a stretch without network.
using TranscriptDrawerItem = std::variant<TranscriptSegment, NetworkGap>;

// Segments in their order with each gap placed directly before the first
// segment that starts strictly after it, in one pass that keeps the gaps'
// own order too: a gap waits behind an earlier-listed larger one, and the
// gaps left after the last segment go at the end.
QList<TranscriptDrawerItem> mergeSegmentsAndGaps(const QList<TranscriptSegment>& segments,
                                                 const QList<NetworkGap>& gaps);

// "不足 1 秒", "<s> 秒" or "<m> 分 <ss> 秒", rounded to the nearest second.
QString networkGapDurationLabel(qint64 ms);
QString networkGapMessage(const QString& durationLabel, bool recordingEnabled);

// The starred segments that are among the loaded ones, in their order.
QList<KeySegment> shownKeySegments(const QList<KeySegment>& keySegments, const QList<TranscriptSegment>& segments);
// The time, two spaces and the text on one line, cut to at most 12 UTF-16
// units, never inside a character, with "…".
QString keySegmentChipLabel(const KeySegment& key);

// A replacement worth offering as a hotword: 2 to 10 code points once
// trimmed.
bool hotwordEligible(const QString& replacement);

// One row of the drawer's list and what it paints.
struct TranscriptDrawerRow {
    TranscriptDrawerItem item;
    bool starred = false;
    bool editing = false;
    // A gap's place among the gaps, which keys it.
    qsizetype gapOrdinal = 0;
};

// The rows of the drawer: segments and gaps merged, with the star and the
// open editor of each segment row. A refresh changes only the rows whose
// content changed; a different list of items resets the rows.
class TranscriptDrawerListModel final : public ListModelBase<TranscriptDrawerRow> {
    Q_DISABLE_COPY_MOVE(TranscriptDrawerListModel)

public:
    enum Role : int {
        IsGapRole = FirstRowRole,
        SegmentIdRole,
        SpeakerIdRole,
        TextRole,
        // transcriptTimestamp of the start.
        TimestampRole,
        // transcriptPrefix with the speaker labels.
        PrefixRole,
        IsKeyRole,
        IsEditingRole,
        // networkGapMessage of the gap.
        GapMessageRole,
        GapStartRole,
        // "transcript-seg-<id>" or "postmeeting-network-gap-<startMs>".
        WidgetKeyRole,
    };

    explicit TranscriptDrawerListModel(QObject* parent = nullptr);
    ~TranscriptDrawerListModel() override;

    void setContent(const QList<TranscriptSegment>& segments, const QList<NetworkGap>& gaps,
                    const QSet<QString>& starredIds, const std::optional<QString>& editingId);
    void setSpeakerLabels(QHash<int, std::optional<QString>> labels);
    void setRecordingEnabled(bool enabled);

    // The stored row of this segment, or -1.
    qsizetype rowOfSegment(const QString& segmentId) const;

protected:
    QString keyOf(const TranscriptDrawerRow& row) const override;
    QVariant rowData(const TranscriptDrawerRow& row, int role) const override;

private:
    void changeAll();

    QHash<int, std::optional<QString>> m_labels;
    bool m_recordingEnabled = false;
};

} // namespace cf
