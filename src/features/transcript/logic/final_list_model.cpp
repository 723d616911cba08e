/*
 * Keeps a list model of final transcript lines in step with successive TranscriptSegmentList
 * snapshots, touching as few rows as it can. setFinals chooses among doing nothing, appending only
 * the new tail, replacing changed rows in place and then appending, or a full reset. Lines flagged
 * justReplaced get an arrival time when appended and are recorded in m_recentArrivals, which
 * rowsArrivedWithin trims by age. Speaker labels are kept apart from the rows, and a label change
 * announces only the rows of that speaker.
 */
#include "features/transcript/logic/final_list_model.h"

#include <utility>


namespace cf {

namespace {

// Lines handed on unchanged share their strings, so most rows compare
// without reading their text.
bool sameLine(const LiveTranscriptSegment& a, const LiveTranscriptSegment& b)
{
    // The cheap fields are compared first. For the strings, isSharedWith skips the character
    // comparison when both point at the same data, and equality is used otherwise.
    if (a.speakerId != b.speakerId || a.startMs != b.startMs || a.endMs != b.endMs ||
        a.justReplaced != b.justReplaced || a.isKey != b.isKey)
        return false;
    return (a.segmentId.isSharedWith(b.segmentId) || a.segmentId == b.segmentId) &&
           (a.text.isSharedWith(b.text) || a.text == b.text);
}

} // namespace

QHash<int, std::optional<QString>> speakerLabelMap(const QList<SpeakerEntry>& speakers)
{
    QHash<int, std::optional<QString>> labels;
    labels.reserve(speakers.size());
    // QHash::insert replaces an existing key, so a later entry for the same speaker wins.
    for (const SpeakerEntry& entry : speakers)
        labels.insert(entry.speakerId, entry.label);
    return labels;
}

FinalListModel::FinalListModel(QObject* parent, std::unique_ptr<Clock> clock)
    : ListModelBase<FinalRow>(parent)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
{
}

FinalListModel::~FinalListModel() = default;

QHash<int, QByteArray> FinalListModel::roleNames() const
{
    QHash<int, QByteArray> names = ListModelBase<FinalRow>::roleNames();
    names.insert(SegmentIdRole, QByteArrayLiteral("segmentId"));
    names.insert(SpeakerIdRole, QByteArrayLiteral("speakerId"));
    names.insert(TextRole, QByteArrayLiteral("text"));
    names.insert(TimestampRole, QByteArrayLiteral("timestamp"));
    names.insert(PrefixRole, QByteArrayLiteral("prefix"));
    names.insert(IsKeyRole, QByteArrayLiteral("isKey"));
    names.insert(JustReplacedRole, QByteArrayLiteral("justReplaced"));
    names.insert(ArrivedAtRole, QByteArrayLiteral("arrivedAt"));
    names.insert(WidgetKeyRole, QByteArrayLiteral("widgetKey"));
    names.insert(StarKeyRole, QByteArrayLiteral("starKey"));
    return names;
}

void FinalListModel::setFinals(const TranscriptSegmentList& finals)
{
    // A list sharing storage with the one shown has not changed, so there is nothing to do.
    if (finals.isSharedWith(m_shown))
        return;
    const qsizetype shown = m_shown.size();
    // An empty list always resets the model, which also clears the recent arrivals.
    if (finals.isEmpty()) {
        reload(finals);
        return;
    }
    // A list grown in place holds the shown lines in the same storage, so
    // the shown part needs no look.
    if (shown == 0 || (finals.size() > shown && &finals.at(0) == &m_shown.at(0))) {
        appendFrom(finals, shown);
        m_shown = finals;
        return;
    }
    // A list at least as long as the one shown keeps its rows if every shown position still holds
    // the same segment id. A shorter list, or a changed id, falls through to a full reset.
    if (finals.size() >= shown && updateInPlace(finals)) {
        appendFrom(finals, shown);
        m_shown = finals;
        return;
    }
    reload(finals);
}

void FinalListModel::appendFrom(const TranscriptSegmentList& finals, qsizetype first)
{
    // A start index at or past the end means there is no tail to append.
    if (first >= finals.size())
        return;
    // The clock is read once, so every line appended in one batch shares the same arrival time.
    const qint64 now = nowMs();
    // One by one: appendMany reserves room for exactly the rows it gets, so
    // one line at a time it would move the whole list each time.
    for (qsizetype i = first; i < finals.size(); ++i) {
        const LiveTranscriptSegment& line = finals.at(i);
        std::optional<qint64> arrivedAt;
        if (line.justReplaced) {
            arrivedAt = now;
            // rowsArrivedWithin trims from the front, which relies on arrivals being appended in
            // time order.
            m_recentArrivals.append({i, now});
        }
        append(FinalRow{line, arrivedAt});
    }
}

bool FinalListModel::updateInPlace(const TranscriptSegmentList& finals)
{
    const qsizetype shown = m_shown.size();
    QList<qsizetype> changed;
    // Changed rows are only collected in this pass. A changed id found late therefore returns
    // false before any row has been replaced.
    for (qsizetype i = 0; i < shown; ++i) {
        const LiveTranscriptSegment& next = finals.at(i);
        const LiveTranscriptSegment& current = m_shown.at(i);
        if (sameLine(next, current))
            continue;
        if (next.segmentId != current.segmentId)
            return false;
        changed.append(i);
    }
    for (const qsizetype i : std::as_const(changed)) {
        // The row keeps its arrival: a line replaced in place does not flash again.
        FinalRow row = at(i);
        row.line = finals.at(i);
        replaceAt(i, std::move(row));
    }
    return true;
}

void FinalListModel::reload(const TranscriptSegmentList& finals)
{
    // Row indices from before a reset mean nothing afterwards, and reset rows get no arrival time
    // even when justReplaced, so none of them flash.
    m_recentArrivals.clear();
    m_shown = finals;
    QList<FinalRow> rows;
    rows.reserve(finals.size());
    for (const LiveTranscriptSegment& line : finals)
        rows.append(FinalRow{line, std::nullopt});
    resetRows(std::move(rows));
}

void FinalListModel::setSpeakerLabels(QHash<int, std::optional<QString>> labels)
{
    if (labels == m_labels)
        return;
    const QHash<int, std::optional<QString>> previous = std::exchange(m_labels, std::move(labels));
    for (qsizetype i = 0; i < size(); ++i) {
        const int speakerId = at(i).line.speakerId;
        // value() yields nullopt for an absent speaker, so a speaker absent from both maps counts
        // as unchanged, while gaining or losing a label is announced.
        if (previous.value(speakerId) != m_labels.value(speakerId))
            noteChanged(i);
    }
}

QList<qsizetype> FinalListModel::rowsArrivedWithin(qint64 windowMs)
{
    const qint64 now = nowMs();
    qsizetype firstYoung = 0;
    // Entries at least windowMs old are dropped from the front. Example: now 5000, window 1000,
    // arrivals at 3900, 4200 and 4800: 3900 is 1100 old and dropped, and the rows for 4200 and
    // 4800 are returned.
    while (firstYoung < m_recentArrivals.size() && now - m_recentArrivals.at(firstYoung).second >= windowMs)
        ++firstYoung;
    m_recentArrivals.remove(0, firstYoung);
    QList<qsizetype> rows;
    rows.reserve(m_recentArrivals.size());
    for (const auto& arrival : std::as_const(m_recentArrivals))
        rows.append(arrival.first);
    return rows;
}

QString FinalListModel::keyOf(const FinalRow& row) const
{
    // The segment id identifies the row across updates.
    return row.line.segmentId;
}

QVariant FinalListModel::rowData(const FinalRow& row, int role) const
{
    const LiveTranscriptSegment& line = row.line;
    switch (role) {
    case SegmentIdRole:
        return line.segmentId;
    case SpeakerIdRole:
        return line.speakerId;
    case Qt::DisplayRole:
    case TextRole:
        return line.text;
    case TimestampRole:
        return transcriptTimestamp(line.startMs);
    case PrefixRole:
        return transcriptPrefix(line.speakerId, m_labels);
    case IsKeyRole:
        return line.isKey;
    case JustReplacedRole:
        return line.justReplaced;
    case ArrivedAtRole:
        // A row with no arrival time returns a null QVariant, not zero.
        return row.arrivedAtMs ? QVariant::fromValue(*row.arrivedAtMs) : QVariant();
    case WidgetKeyRole:
        // The two prefixes keep a line's widget key and star key apart.
        return QStringLiteral("final-") + line.segmentId;
    case StarKeyRole:
        return QStringLiteral("final-key-") + line.segmentId;
    default:
        return {};
    }
}

} // namespace cf
