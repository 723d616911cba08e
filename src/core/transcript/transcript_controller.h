#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#ifndef Q_MOC_RUN
#include "native/generated/core_types.h"
#include "platform/state/providers.h"
#endif
#include "platform/state/state_controller.h"

namespace cf {

// One line of the live transcript.
struct LiveTranscriptSegment {
    QString segmentId;
    // -1 when no speaker was identified.
    int speakerId = -1;
    QString text;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    // The line arrived live as a final; false for lines loaded from the store.
    bool justReplaced = false;
    bool isKey = false;

    bool operator==(const LiveTranscriptSegment&) const = default;
    QString toString() const;
};

std::size_t qHash(const LiveTranscriptSegment& segment, std::size_t seed = 0) noexcept;

// A read-only list of transcript lines that a long meeting can grow one
// line at a time without copying the lines before it: lists made from one
// another share their storage, and appending to the newest of them adds in
// place, which the older ones, each seeing only its own length, never see.
class TranscriptSegmentList final {
public:
    using const_iterator = std::vector<LiveTranscriptSegment>::const_iterator;

    TranscriptSegmentList() = default;
    explicit TranscriptSegmentList(std::vector<LiveTranscriptSegment> segments);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const LiveTranscriptSegment& at(qsizetype index) const { return m_store->at(static_cast<std::size_t>(index)); }
    const LiveTranscriptSegment& operator[](qsizetype index) const { return at(index); }
    // Valid until the next list made from this one.
    const_iterator begin() const;
    const_iterator end() const;

    TranscriptSegmentList appended(LiveTranscriptSegment segment) const;
    TranscriptSegmentList replaced(qsizetype index, LiveTranscriptSegment segment) const;

    // The same lines from the same storage: nothing was rebuilt in between.
    bool isSharedWith(const TranscriptSegmentList& other) const;
    bool operator==(const TranscriptSegmentList& other) const;
    QList<LiveTranscriptSegment> toList() const;

private:
    TranscriptSegmentList(std::shared_ptr<std::vector<LiveTranscriptSegment>> store, qsizetype size);

    std::shared_ptr<std::vector<LiveTranscriptSegment>> m_store;
    qsizetype m_size = 0;
};

// Segment ids in the order they were added; compared by membership.
class SegmentIdSet final {
public:
    bool contains(const QString& segmentId) const { return m_members.contains(segmentId); }
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    const QList<QString>& values() const { return m_order; }

    SegmentIdSet with(const QString& segmentId) const;
    SegmentIdSet without(const QString& segmentId) const;

    bool operator==(const SegmentIdSet& other) const { return m_members == other.m_members; }

private:
    QList<QString> m_order;
    QSet<QString> m_members;
};

struct TranscriptViewState {
    // Open drafts in arrival order, at most one per segment id.
    QList<LiveTranscriptSegment> drafts;
    // Final lines in arrival order, or in the core's order after loadFinals.
    TranscriptSegmentList finals;
    // Starred segments.
    SegmentIdSet keyedIds;

    bool operator==(const TranscriptViewState&) const = default;
    QString toString() const;
};

std::size_t qHash(const TranscriptViewState& state, std::size_t seed = 0) noexcept;

// The live transcript of the meeting page, merged by segment id. The page
// passes each update of the transcript stream to applyDraft or applyFinal
// by its kind; starring here is local, the core call is the pane's.
class TranscriptController final : public StateController<TranscriptViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptController)

public:
    TranscriptController();
    ~TranscriptController() override;

    // A draft of a segment whose final has arrived is dropped: nothing
    // would ever remove it.
    void applyDraft(const TranscriptUpdate& update);
    void applyFinal(const TranscriptUpdate& update);
    // Marks the live finals received so far; taken before asking the core
    // for the stored finals, so the answer can keep what arrived meanwhile.
    using FinalsTicket = std::uint64_t;
    FinalsTicket finalsTicket() const { return m_liveFinalCount; }
    // Replaces the finals with the core's list and drops the drafts that
    // list finishes. With a ticket, live finals received after it that the
    // list does not hold yet stay, after it, in their order.
    void loadFinals(const QList<TranscriptSegment>& segments, std::optional<FinalsTicket> since = std::nullopt);
    void loadKeyed(const QList<QString>& segmentIds);
    // Returns the new starred flag.
    bool toggleKeyed(const QString& segmentId);
    void setKeyed(const QString& segmentId, bool keyed);
    void reset();

private:
    void rebuildFinalIndex();

    // Position of each segment id's first final in the state's finals.
    QHash<QString, qsizetype> m_finalIndex;
    // Live finals received since the last reset, and when each segment's
    // latest one came, counted in them.
    FinalsTicket m_liveFinalCount = 0;
    QHash<QString, FinalsTicket> m_liveFinalArrival;
};

// "mm:ss", or "hh:mm:ss" from one hour up.
QString transcriptTimestamp(std::int64_t ms);
// "[未知发言人]" for -1, the speaker's label when it has one, else
// "[发言人 n]" counting from 1.
QString transcriptPrefix(int speakerId, const QHash<int, std::optional<QString>>& labels);

// Per account.
extern const ControllerProvider<TranscriptController> transcriptControllerProvider;

} // namespace cf
