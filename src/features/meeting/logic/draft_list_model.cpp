/*
 * Holds the live transcript's open drafts as rows keyed by segment id, and stamps each new row
 * with the model's clock. setDrafts compares the incoming list with the shown rows: it drops rows
 * whose id is gone, updates matching rows in place and appends a new tail. When the surviving rows
 * are in another order, it rebuilds every row. Each new arrival stores its time, which
 * hasArrivalsWithin compares with the clock.
 */
#include "features/meeting/logic/draft_list_model.h"

#include <memory>
#include <utility>

#include <QSet>

namespace cf {

DraftListModel::DraftListModel(QObject* parent, std::unique_ptr<Clock> clock)
    : ListModelBase<DraftRow>(parent)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
{
}

DraftListModel::~DraftListModel() = default;

QHash<int, QByteArray> DraftListModel::roleNames() const
{
    QHash<int, QByteArray> names = ListModelBase<DraftRow>::roleNames();
    names.insert(SegmentIdRole, QByteArrayLiteral("segmentId"));
    names.insert(TextRole, QByteArrayLiteral("text"));
    names.insert(ArrivedAtRole, QByteArrayLiteral("arrivedAt"));
    names.insert(WidgetKeyRole, QByteArrayLiteral("widgetKey"));
    return names;
}

void DraftListModel::setDrafts(const QList<LiveTranscriptSegment>& drafts)
{
    QSet<QString> ids;
    ids.reserve(drafts.size());
    for (const LiveTranscriptSegment& draft : drafts)
        ids.insert(draft.segmentId);
    // Walking backwards keeps the indices of the rows still to be checked valid while rows are
    // removed.
    for (qsizetype i = size() - 1; i >= 0; --i) {
        if (!ids.contains(at(i).line.segmentId))
            removeAt(i);
    }
    // Drafts keep their arrival order: what is left are the first rows, in
    // the same order, and the rest are new.
    qsizetype i = 0;
    // Example: rows a,b are shown and the drafts are a,b,c. Both rows match, i ends at 2, and c is
    // appended with the current time.
    for (; i < size(); ++i) {
        if (at(i).line.segmentId != drafts.at(i).segmentId)
            break;
        // A row is replaced only when its draft changed, and the copy keeps its arrivedAtMs. An
        // unchanged row is not touched.
        if (at(i).line != drafts.at(i)) {
            DraftRow row = at(i);
            row.line = drafts.at(i);
            replaceAt(i, std::move(row));
        }
    }
    // A mismatch before the end means the rows that are left are in another order. Each row is
    // rebuilt: drafts already shown keep their arrival time, and new ones get now, which also
    // becomes the last arrival.
    if (i < size()) {
        // Not in the order shown: take the list as it is.
        const qint64 now = nowMs();
        QList<DraftRow> rows;
        for (const LiveTranscriptSegment& draft : drafts) {
            const qsizetype shown = rowIndexOfKey(draft.segmentId);
            if (shown < 0)
                m_lastArrivalMs = now;
            rows.append(DraftRow{draft, shown < 0 ? now : at(shown).arrivedAtMs});
        }
        resetRows(std::move(rows));
        return;
    }
    // Every draft is already shown and nothing is new, so no arrival is recorded.
    if (i == drafts.size())
        return;
    const qint64 now = nowMs();
    m_lastArrivalMs = now;
    QList<DraftRow> rows;
    for (; i < drafts.size(); ++i)
        rows.append(DraftRow{drafts.at(i), now});
    appendMany(std::move(rows));
}

bool DraftListModel::hasArrivalsWithin(qint64 windowMs) const
{
    // Stays false until a first draft has arrived, because the last arrival starts at -1. Example:
    // an arrival at 1000 with a window of 500 is true at 1499 and false at 1500.
    return m_lastArrivalMs >= 0 && nowMs() - m_lastArrivalMs < windowMs;
}

QString DraftListModel::keyOf(const DraftRow& row) const
{
    return row.line.segmentId;
}

QVariant DraftListModel::rowData(const DraftRow& row, int role) const
{
    switch (role) {
    case SegmentIdRole:
        return row.line.segmentId;
    case Qt::DisplayRole:
    case TextRole:
        return row.line.text;
    case ArrivedAtRole:
        return QVariant::fromValue(row.arrivedAtMs);
    case WidgetKeyRole:
        // The key is the segment id behind a fixed prefix: segment 7 gives draft-7.
        return QStringLiteral("draft-") + row.line.segmentId;
    default:
        return {};
    }
}

} // namespace cf
