#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "core/transcript/transcript_controller.h"
#include "features/speakers/logic/speaker_entry.h"
#include "platform/async/clock.h"
#include "platform/list/list_model_base.h"

namespace cf {

// One final line as the pane shows it: the line and when it arrived live,
// in the model's clock (none for lines that did not arrive live).
struct FinalRow {
    LiveTranscriptSegment line;
    std::optional<qint64> arrivedAtMs;
};

// Speaker id to label, absent when unnamed; a later entry of the same id wins.
QHash<int, std::optional<QString>> speakerLabelMap(const QList<SpeakerEntry>& speakers);

// The final lines of the live transcript, one row per line keyed by segment
// id. A new final is one inserted row and a final replaced in place one
// changed row; the work per new line does not grow with the transcript.
class FinalListModel final : public ListModelBase<FinalRow> {
    Q_DISABLE_COPY_MOVE(FinalListModel)

public:
    enum Role : int {
        SegmentIdRole = FirstRowRole,
        SpeakerIdRole,
        TextRole,
        // transcriptTimestamp of the start.
        TimestampRole,
        // transcriptPrefix with the speaker labels.
        PrefixRole,
        IsKeyRole,
        JustReplacedRole,
        // qint64 in the model's clock; invalid for lines that did not arrive live.
        ArrivedAtRole,
        // "final-<segment id>" and "final-key-<segment id>".
        WidgetKeyRole,
        StarKeyRole,
    };

    // Milliseconds of a steady clock; the model's own when none is given.
    // The clock times the rows' highlights; the event loop's by default.
    explicit FinalListModel(QObject* parent = nullptr, std::unique_ptr<Clock> clock = nullptr);
    ~FinalListModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to these finals. Lines appended to the shown list are
    // appended rows, and a list of the same lines with some replaced gives
    // those rows' changes; only a list that is not a continuation of the
    // shown one (a reload) resets the rows.
    void setFinals(const TranscriptSegmentList& finals);
    void setSpeakerLabels(QHash<int, std::optional<QString>> labels);

    qint64 nowMs() const { return m_clock->elapsed().count(); }
    // Stored rows whose live arrival was less than `windowMs` ago, newest
    // last; older arrivals are forgotten.
    QList<qsizetype> rowsArrivedWithin(qint64 windowMs);

    // The stored row of this segment, or -1.
    qsizetype rowOfSegment(const QString& segmentId) const { return rowIndexOfKey(segmentId); }

protected:
    QString keyOf(const FinalRow& row) const override;
    QVariant rowData(const FinalRow& row, int role) const override;

private:
    void appendFrom(const TranscriptSegmentList& finals, qsizetype first);
    bool updateInPlace(const TranscriptSegmentList& finals);
    void reload(const TranscriptSegmentList& finals);

    std::unique_ptr<Clock> m_clock;
    TranscriptSegmentList m_shown;
    QHash<int, std::optional<QString>> m_labels;
    // Live arrivals still young enough to flash: row and arrival time.
    QList<QPair<qsizetype, qint64>> m_recentArrivals;
};

} // namespace cf
