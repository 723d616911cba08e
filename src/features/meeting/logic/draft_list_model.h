#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>

#include "core/transcript/transcript_controller.h"
#include "platform/async/clock.h"
#include "platform/list/list_model_base.h"

namespace cf {

// One open draft and when its row first appeared, in the model's clock.
struct DraftRow {
    LiveTranscriptSegment line;
    qint64 arrivedAtMs = 0;
};

// The open drafts of the live transcript, one row per draft keyed by
// segment id. A draft revised in place is a changed row, a settled one a
// removed row and a new one an appended row.
class DraftListModel final : public ListModelBase<DraftRow> {
    Q_DISABLE_COPY_MOVE(DraftListModel)

public:
    enum Role : int {
        SegmentIdRole = FirstRowRole,
        TextRole,
        // qint64 in the model's clock.
        ArrivedAtRole,
        // "draft-<segment id>".
        WidgetKeyRole,
    };

    // Milliseconds of a steady clock; the model's own when none is given.
    // The clock times the rows' highlights; the event loop's by default.
    explicit DraftListModel(QObject* parent = nullptr, std::unique_ptr<Clock> clock = nullptr);
    ~DraftListModel() override;

    QHash<int, QByteArray> roleNames() const override;

    void setDrafts(const QList<LiveTranscriptSegment>& drafts);

    qint64 nowMs() const { return m_clock->elapsed().count(); }
    // Whether a row appeared less than `windowMs` ago.
    bool hasArrivalsWithin(qint64 windowMs) const;

protected:
    QString keyOf(const DraftRow& row) const override;
    QVariant rowData(const DraftRow& row, int role) const override;

private:
    std::unique_ptr<Clock> m_clock;
    qint64 m_lastArrivalMs = -1;
};

} // namespace cf
