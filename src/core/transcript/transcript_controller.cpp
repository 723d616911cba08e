/*
 * Holds the live transcript of a meeting: drafts updated in place by segment id, finals in a list
 * that can share its storage, and the set of keyed segment ids. Each operation copies the state,
 * changes the copy and publishes it with setState. Beside the state the controller keeps an index
 * from segment id to final position and an arrival number for each live final; both must follow
 * every change of the finals, so loadFinals rebuilds the index after publishing and reset clears
 * both.
 */
#include "core/transcript/transcript_controller.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <QHashFunctions>
#include <QSet>
#include <QStringList>

#include "core/format/value_text.h"
#include "core/providers/per_account_providers.h"

namespace cf {

namespace {

// Strings are added as they are and other items by their toString, joined with ", " inside the
// given brackets.
template <typename Range>
QString joined(const Range& items, QChar open, QChar close)
{
    QStringList parts;
    for (const auto& item : items) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, QString>)
            parts.append(item);
        else
            parts.append(item.toString());
    }
    return open + parts.join(QStringLiteral(", ")) + close;
}

LiveTranscriptSegment lineOf(const TranscriptUpdate& update, bool justReplaced, bool isKey)
{
    return {update.segmentId, update.speakerId, update.text, update.startMs, update.endMs, justReplaced, isKey};
}

QString twoDigits(std::int64_t value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// C++'s % keeps the sign of the dividend: -1500 % 1000 is -500, and adding the divisor gives 500.
std::int64_t nonNegativeRemainder(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

} // namespace

QString LiveTranscriptSegment::toString() const
{
    return QStringLiteral("TranscriptSegment(segmentId: ") + segmentId + QStringLiteral(", speakerId: ") +
           QString::number(speakerId) + QStringLiteral(", text: ") + text + QStringLiteral(", startMs: ") +
           QString::number(startMs) + QStringLiteral(", endMs: ") + QString::number(endMs) +
           QStringLiteral(", justReplaced: ") + boolText(justReplaced) + QStringLiteral(", isKey: ") + boolText(isKey) +
           QLatin1Char(')');
}

// The type name enters the hash, so another type with equal fields does not hash the same way by
// construction.
std::size_t qHash(const LiveTranscriptSegment& segment, std::size_t seed) noexcept
{
    return qHashMulti(seed, QStringLiteral("LiveTranscriptSegment"), segment.segmentId, segment.speakerId, segment.text,
                      segment.startMs, segment.endMs, segment.justReplaced, segment.isKey);
}

// A list made from a vector owns all of it: its size is the storage size, so it may append in
// place.
TranscriptSegmentList::TranscriptSegmentList(std::vector<LiveTranscriptSegment> segments)
    : m_store(std::make_shared<std::vector<LiveTranscriptSegment>>(std::move(segments)))
    , m_size(static_cast<qsizetype>(m_store->size()))
{
}

// A view of the first size entries of a storage that a longer list may share.
TranscriptSegmentList::TranscriptSegmentList(std::shared_ptr<std::vector<LiveTranscriptSegment>> store, qsizetype size)
    : m_store(std::move(store))
    , m_size(size)
{
}

TranscriptSegmentList::const_iterator TranscriptSegmentList::begin() const
{
    return m_store ? m_store->cbegin() : const_iterator();
}

TranscriptSegmentList::const_iterator TranscriptSegmentList::end() const
{
    // end stops at m_size, so lines that a longer list sharing the storage pushed later stay
    // hidden here.
    return m_store ? m_store->cbegin() + m_size : const_iterator();
}

TranscriptSegmentList TranscriptSegmentList::appended(LiveTranscriptSegment segment) const
{
    // Only the list that ends where its storage ends may add in place; an
    // older one gets a copy of its own lines.
    if (m_store && static_cast<qsizetype>(m_store->size()) == m_size) {
        m_store->push_back(std::move(segment));
        // The new list shares the storage and sees one line more; this one keeps its old size.
        return TranscriptSegmentList(m_store, m_size + 1);
    }
    // Example: two lists of size 3 share one storage; the first append takes it to 4 lines, and
    // the second list then finds 4 unequal to 3 and copies its 3 lines.
    std::vector<LiveTranscriptSegment> copy(begin(), end());
    copy.push_back(std::move(segment));
    return TranscriptSegmentList(std::move(copy));
}

// Always copies, so lists sharing the storage keep their old line; at() throws std::out_of_range
// for an index outside the list.
TranscriptSegmentList TranscriptSegmentList::replaced(qsizetype index, LiveTranscriptSegment segment) const
{
    std::vector<LiveTranscriptSegment> copy(begin(), end());
    copy.at(static_cast<std::size_t>(index)) = std::move(segment);
    return TranscriptSegmentList(std::move(copy));
}

// Equal sizes over the same storage mean the same lines, because entries below a list's size are
// never rewritten in place; two empty lists count as shared whatever their storage.
bool TranscriptSegmentList::isSharedWith(const TranscriptSegmentList& other) const
{
    return m_size == other.m_size && (m_size == 0 || m_store == other.m_store);
}

bool TranscriptSegmentList::operator==(const TranscriptSegmentList& other) const
{
    if (isSharedWith(other))
        return true;
    // Lists that do not share storage are compared line by line.
    return m_size == other.m_size && std::equal(begin(), end(), other.begin());
}

QList<LiveTranscriptSegment> TranscriptSegmentList::toList() const
{
    return QList<LiveTranscriptSegment>(begin(), end());
}

// An id already present returns the set unchanged, so m_order keeps each id's first insertion.
SegmentIdSet SegmentIdSet::with(const QString& segmentId) const
{
    if (contains(segmentId))
        return *this;
    SegmentIdSet next = *this;
    next.m_order.append(segmentId);
    next.m_members.insert(segmentId);
    return next;
}

// The order of the remaining ids is kept.
SegmentIdSet SegmentIdSet::without(const QString& segmentId) const
{
    if (!contains(segmentId))
        return *this;
    SegmentIdSet next = *this;
    next.m_order.removeOne(segmentId);
    next.m_members.remove(segmentId);
    return next;
}

QString TranscriptViewState::toString() const
{
    return QStringLiteral("TranscriptViewState(drafts: ") + joined(drafts, QLatin1Char('['), QLatin1Char(']')) +
           QStringLiteral(", finals: ") + joined(finals, QLatin1Char('['), QLatin1Char(']')) +
           QStringLiteral(", keyedIds: ") + joined(keyedIds.values(), QLatin1Char('{'), QLatin1Char('}')) +
           QLatin1Char(')');
}

std::size_t qHash(const TranscriptViewState& state, std::size_t seed) noexcept
{
    // Drafts and finals hash in their order, unlike the keyed ids below.
    seed = qHashMulti(seed, QStringLiteral("TranscriptViewState"));
    seed = qHashRange(state.drafts.begin(), state.drafts.end(), seed);
    seed = qHashRange(state.finals.begin(), state.finals.end(), seed);
    // Membership only: the same ids in another order hash alike.
    std::size_t members = 0;
    for (const QString& id : state.keyedIds.values())
        members ^= qHash(id);
    return qHashMulti(seed, members);
}

TranscriptController::TranscriptController()
    : StateController<TranscriptViewState>(TranscriptViewState{})
{
}

TranscriptController::~TranscriptController() = default;

void TranscriptController::applyDraft(const TranscriptUpdate& update)
{
    // A draft for a segment that has a final already is dropped, so a late draft cannot bring back
    // a finished line.
    if (m_finalIndex.contains(update.segmentId))
        return;
    TranscriptViewState next = state();
    const LiveTranscriptSegment line = lineOf(update, false, false);
    // A draft with a known id replaces the earlier one at its position; a new id goes to the end.
    const auto found = std::find_if(next.drafts.begin(), next.drafts.end(), [&](const LiveTranscriptSegment& draft) {
        return draft.segmentId == update.segmentId;
    });
    if (found != next.drafts.end())
        *found = line;
    else
        next.drafts.append(line);
    setState(std::move(next));
}

void TranscriptController::applyFinal(const TranscriptUpdate& update)
{
    TranscriptViewState next = state();
    // A live final is marked justReplaced and takes its key flag from the current keyed set.
    LiveTranscriptSegment line = lineOf(update, true, next.keyedIds.contains(update.segmentId));
    // Numbers each live final as it arrives, 1, 2, 3 and on; a repeated id takes its latest
    // number. loadFinals compares these numbers with its ticket.
    m_liveFinalArrival.insert(update.segmentId, ++m_liveFinalCount);
    // The final supersedes the draft of the same segment.
    next.drafts.removeIf([&](const LiveTranscriptSegment& draft) { return draft.segmentId == update.segmentId; });
    const auto indexed = m_finalIndex.constFind(update.segmentId);
    // A known id is replaced at its indexed position; a new id is recorded at the current size
    // before the append, e.g. position 5 for a list of 5.
    if (indexed != m_finalIndex.constEnd()) {
        next.finals = next.finals.replaced(*indexed, std::move(line));
    } else {
        m_finalIndex.insert(update.segmentId, next.finals.size());
        next.finals = next.finals.appended(std::move(line));
    }
    setState(std::move(next));
}

// Replaces the finals by the loaded segments, which are not marked justReplaced. With a ticket,
// live finals missing from the load whose arrival number is above the ticket follow after the
// loaded ones: with ticket 7, a live final numbered 8 stays and one numbered 7 goes.
void TranscriptController::loadFinals(const QList<TranscriptSegment>& segments, std::optional<FinalsTicket> since)
{
    TranscriptViewState next = state();
    std::vector<LiveTranscriptSegment> lines;
    // Room for the meeting to go on without moving every line at its next final.
    lines.reserve(static_cast<std::size_t>(segments.size()) * 2 + 64);
    QSet<QString> loaded;
    for (const TranscriptSegment& segment : segments) {
        // A loaded line takes its key flag from the keyed set as it stands now.
        lines.push_back({segment.segmentId, segment.speakerId, segment.text, segment.startMs, segment.endMs, false,
                         next.keyedIds.contains(segment.segmentId)});
        loaded.insert(segment.segmentId);
    }
    if (since) {
        for (const LiveTranscriptSegment& line : next.finals) {
            if (loaded.contains(line.segmentId))
                continue;
            const auto arrived = m_liveFinalArrival.constFind(line.segmentId);
            if (arrived != m_liveFinalArrival.constEnd() && *arrived > *since) {
                lines.push_back(line);
                loaded.insert(line.segmentId);
            }
        }
    }
    // Drafts of every segment that now has a final are dropped.
    next.drafts.removeIf([&](const LiveTranscriptSegment& draft) { return loaded.contains(draft.segmentId); });
    next.finals = TranscriptSegmentList(std::move(lines));
    setState(std::move(next));
    // Runs after setState, since the index is built from state().finals.
    rebuildFinalIndex();
}

// Adds ids to the keyed set and never removes any. The finals are copied only at the first line
// whose flag differs, so a load that changes no flag leaves the list sharing its storage.
void TranscriptController::loadKeyed(const QList<QString>& segmentIds)
{
    TranscriptViewState next = state();
    for (const QString& id : segmentIds)
        next.keyedIds = next.keyedIds.with(id);
    std::optional<std::vector<LiveTranscriptSegment>> lines;
    for (qsizetype i = 0; i < next.finals.size(); ++i) {
        const LiveTranscriptSegment& line = next.finals.at(i);
        const bool keyed = next.keyedIds.contains(line.segmentId);
        if (line.isKey == keyed)
            continue;
        if (!lines)
            lines.emplace(next.finals.begin(), next.finals.end());
        (*lines)[static_cast<std::size_t>(i)].isKey = keyed;
    }
    if (lines)
        next.finals = TranscriptSegmentList(std::move(*lines));
    setState(std::move(next));
}

bool TranscriptController::toggleKeyed(const QString& segmentId)
{
    // Returns the new flag: true when the id was not keyed before.
    const bool keyed = !state().keyedIds.contains(segmentId);
    setKeyed(segmentId, keyed);
    return keyed;
}

// An id without a final changes the set only; a final is rewritten only when its flag differs, so
// the list otherwise stays shared.
void TranscriptController::setKeyed(const QString& segmentId, bool keyed)
{
    TranscriptViewState next = state();
    next.keyedIds = keyed ? next.keyedIds.with(segmentId) : next.keyedIds.without(segmentId);
    const auto indexed = m_finalIndex.constFind(segmentId);
    if (indexed != m_finalIndex.constEnd() && next.finals.at(*indexed).isKey != keyed) {
        LiveTranscriptSegment line = next.finals.at(*indexed);
        line.isKey = keyed;
        next.finals = next.finals.replaced(*indexed, std::move(line));
    }
    setState(std::move(next));
}

void TranscriptController::reset()
{
    // m_liveFinalCount is left as it is, so arrival numbers go on rising after a reset.
    m_finalIndex.clear();
    m_liveFinalArrival.clear();
    setState(TranscriptViewState{});
}

void TranscriptController::rebuildFinalIndex()
{
    m_finalIndex.clear();
    const TranscriptSegmentList& finals = state().finals;
    m_finalIndex.reserve(finals.size());
    // A repeated id keeps its first position, as a search from the start finds.
    for (qsizetype i = 0; i < finals.size(); ++i)
        if (!m_finalIndex.contains(finals.at(i).segmentId))
            m_finalIndex.insert(finals.at(i).segmentId, i);
}

// Minutes and seconds under one hour, hours as well from then on: 65,000 ms gives "01:05" and
// 3,725,000 ms gives "01:02:05"; hours are not capped at two digits.
QString transcriptTimestamp(std::int64_t ms)
{
    const std::int64_t hours = ms / 3'600'000;
    const std::int64_t minutes = nonNegativeRemainder(ms, 3'600'000) / 60'000;
    const std::int64_t seconds = nonNegativeRemainder(ms, 60'000) / 1'000;
    if (hours < 1)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

// Speaker -1 gets a fixed label; a set label for the id comes next; otherwise the id is shown
// counted from 1, widened first so the largest int does not overflow.
QString transcriptPrefix(int speakerId, const QHash<int, std::optional<QString>>& labels)
{
    if (speakerId == -1)
        return QStringLiteral("[未知发言人]");
    const auto found = labels.constFind(speakerId);
    if (found != labels.constEnd() && found->has_value())
        return **found;
    return QStringLiteral("[发言人 ") + QString::number(static_cast<std::int64_t>(speakerId) + 1) + QLatin1Char(']');
}

const ControllerProvider<TranscriptController> transcriptControllerProvider(
    "transcriptControllerProvider", [](Ref) { return std::make_shared<TranscriptController>(); });

namespace {
const PerAccountRegistration transcriptControllerReset(PerAccountRank::transcriptController,
                                                       transcriptControllerProvider);
} // namespace

} // namespace cf
