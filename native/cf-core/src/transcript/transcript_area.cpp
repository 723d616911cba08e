/*
 * Answers transcript requests for one meeting: it reads its final segments, key segments, network
 * gaps and speakers, and edits keyed flags, speaker labels and segment text. Every handler except
 * observeTranscript hands its work to m_context.answerAfterWork under its own name and answers
 * inside that work. Reads check only the form of the meeting id. Edits also require that the
 * meeting exists, check text lengths against their limits, then call the store. Refusals are
 * thrown as CoreError with badRequest. Writes of more than one step run inside inTransaction.
 */
#include "transcript/transcript_area.h"

#include <algorithm>

#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "common/text_limits.h"
#include "store/meeting_store.h"
#include "store/note_follow.h"
#include "store/transcript_store.h"

namespace cfcore {

namespace {

// An edit names what it changes; one whose meeting, segment or speaker does
// not exist is refused, never answered as if it had been made.
constexpr char kNoSuchSegmentMessage[] = "转写片段不存在";
constexpr char kNoSuchSpeakerMessage[] = "发言人不存在";

// Used by the edits, so that an edit on a missing meeting is refused rather than matching no rows.
void requireMeeting(const Database& db, const std::string& meetingId)
{
    requireMeetingId(meetingId);
    if (!findMeeting(db, meetingId))
        throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
}

} // namespace

void TranscriptArea::getFinalSegments(Call<std::vector<TranscriptSegment>> call, GetFinalSegmentsArgs args)
{
    m_context.answerAfterWork("getFinalSegments", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<TranscriptSegment>>& c) {
                        requireMeetingId(id);
                        // Only the id's form is checked here, so for an unknown meeting the answer
                        // is whatever finalSegmentsOf returns for it.
                        c.ok(finalSegmentsOf(m_context.database(), id));
                    });
}

void TranscriptArea::getKeySegments(Call<std::vector<KeySegment>> call, GetKeySegmentsArgs args)
{
    m_context.answerAfterWork("getKeySegments", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<KeySegment>>& c) {
                        requireMeetingId(id);
                        c.ok(keySegmentsOf(m_context.database(), id));
                    });
}

void TranscriptArea::setSegmentKeyed(Call<void> call, SetSegmentKeyedArgs args)
{
    m_context.answerAfterWork("setSegmentKeyed", SimulatedWork::read, std::move(call), [this, args](Call<void>& c) {
        requireMeeting(m_context.database(), args.meetingId);
        // A false result means the store matched no such segment in this meeting, and that becomes
        // a refusal.
        if (!cfcore::setSegmentKeyed(m_context.database(), args.meetingId, args.segmentId, args.keyed))
            throw CoreError(CoreErrorCode::badRequest, kNoSuchSegmentMessage);
        c.ok();
    });
}

void TranscriptArea::getNetworkGaps(Call<std::vector<NetworkGap>> call, GetNetworkGapsArgs args)
{
    m_context.answerAfterWork("getNetworkGaps", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<NetworkGap>>& c) {
                        requireMeetingId(id);
                        c.ok(networkGapsOf(m_context.database(), id));
                    });
}

void TranscriptArea::getSpeakers(Call<std::vector<Speaker>> call, GetSpeakersArgs args)
{
    m_context.answerAfterWork("getSpeakers", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<Speaker>>& c) {
                        requireMeetingId(id);
                        c.ok(speakersOf(m_context.database(), id));
                    });
}

void TranscriptArea::speakerLabel(Call<void> call, SpeakerLabelArgs args)
{
    m_context.answerAfterWork("speakerLabel", SimulatedWork::read, std::move(call), [this, args](Call<void>& c) {
        Database& db = m_context.database();
        requireMeeting(db, args.meetingId);
        if (args.label)
            requireWithinLimit(*args.label, kMaxSpeakerLabelCodePoints, speakerLabelTooLongMessage());
        // Only a speaker the meeting has is named: the id comes as unsigned
        // and would otherwise wrap to another number, or make up a speaker.
        const std::vector<Speaker> speakers = speakersOf(db, args.meetingId);
        // Stored ids are signed and the request's id is unsigned, so they are compared after the
        // cast. A stored -1 compares as 4294967295.
        const auto speaker = std::find_if(speakers.begin(), speakers.end(), [&args](const Speaker& s) {
            return static_cast<std::uint32_t>(s.speakerId) == args.speakerId;
        });
        if (speaker == speakers.end())
            throw CoreError(CoreErrorCode::badRequest, kNoSuchSpeakerMessage);
        const std::int32_t speakerId = speaker->speakerId;
        // The old label is copied before the write, because followSpeakerLabel needs both the old
        // and the new one.
        const std::optional<std::string> before = speaker->label;
        // Setting the label and following it run in one transaction, so neither lands without the
        // other.
        inTransaction(db, [&] {
            setSpeakerLabel(db, args.meetingId, speakerId, args.label);
            followSpeakerLabel(db, args.meetingId, speakerId, before, args.label);
        });
        c.ok();
    });
}

void TranscriptArea::observeTranscript(Call<void> call, ObserveTranscriptArgs args)
{
    // It registers the sink with the engine and answers at once, without going through
    // answerAfterWork.
    m_engine.subscribeTranscript(args.sink);
    call.ok();
}

void TranscriptArea::transcriptReplaceAll(Call<ReplaceAllResult> call, TranscriptReplaceAllArgs args)
{
    m_context.answerAfterWork("transcriptReplaceAll", SimulatedWork::read, std::move(call),
                    [this, args](Call<ReplaceAllResult>& c) {
                        Database& db = m_context.database();
                        requireMeeting(db, args.meetingId);
                        // An empty find is refused before any length check or write.
                        if (args.find.empty())
                            throw CoreError(CoreErrorCode::badRequest, "查找内容不能为空");
                        // No segment within its limit holds a longer find, and a longer
                        // replacement would overrun every segment it lands in.
                        requireWithinLimit(args.find, kMaxSegmentTextCodePoints, findTooLongMessage());
                        requireWithinLimit(args.replacement, kMaxSegmentTextCodePoints,
                                           replacementResultTooLongMessage());
                        // The answer is replaceInSegments' result, produced inside the
                        // transaction.
                        c.ok(inTransaction(db, [&] {
                            return replaceInSegments(db, args.meetingId, args.find, args.replacement);
                        }));
                    });
}

void TranscriptArea::transcriptRestoreSegments(Call<std::uint32_t> call, TranscriptRestoreSegmentsArgs args)
{
    m_context.answerAfterWork("transcriptRestoreSegments", SimulatedWork::read, std::move(call),
                    [this, args](Call<std::uint32_t>& c) {
                        Database& db = m_context.database();
                        requireMeeting(db, args.meetingId);
                        // Every text is checked before the transaction starts, so a single
                        // overlong text stops the undo before anything is written.
                        for (const SegmentTextOriginal& original : args.previousTexts)
                            requireWithinLimit(original.previousText, kMaxSegmentTextCodePoints,
                                               segmentTooLongMessage());
                        // All or nothing: an undo that finds one of its segments gone
                        // puts none of the texts back.
                        c.ok(inTransaction(db, [&] {
                            const std::uint32_t restored = restoreSegmentTexts(db, args.meetingId, args.previousTexts);
                            // A short count means at least one segment was not found. For example,
                            // 2 restored out of 3 is refused from inside the transaction.
                            if (restored != args.previousTexts.size())
                                throw CoreError(CoreErrorCode::badRequest, kNoSuchSegmentMessage);
                            return restored;
                        }));
                    });
}

void TranscriptArea::transcriptUpdateSegment(Call<std::uint32_t> call, TranscriptUpdateSegmentArgs args)
{
    m_context.answerAfterWork("transcriptUpdateSegment", SimulatedWork::read, std::move(call),
                    [this, args](Call<std::uint32_t>& c) {
                        // A single store call changes the text, so this edit needs no transaction.
                        const Database& db = m_context.database();
                        requireMeeting(db, args.meetingId);
                        requireWithinLimit(args.text, kMaxSegmentTextCodePoints, segmentTooLongMessage());
                        const std::uint32_t changed = setSegmentText(db, args.meetingId, args.segmentId, args.text);
                        // Zero changed rows means the segment does not exist in this meeting.
                        // Otherwise the count is the answer.
                        if (changed == 0)
                            throw CoreError(CoreErrorCode::badRequest, kNoSuchSegmentMessage);
                        c.ok(changed);
                    });
}

} // namespace cfcore
