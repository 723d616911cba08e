#include "transcript/transcript_area.h"

#include "cfcore/generated/core_types_wire.h"
#include "common/text_limits.h"
#include "meetings/deferred_answer.h"
#include "meetings/meeting_store.h"
#include "transcript/transcript_store.h"

namespace cfcore {

namespace {

void requireMeeting(Database& db, const std::string& meetingId)
{
    requireMeetingId(meetingId);
    if (!findMeeting(db, meetingId))
        throw MeetingError(kBadRequest, kNoSuchMeetingMessage);
}

} // namespace

void TranscriptArea::getFinalSegments(Call<std::vector<TranscriptSegment>> call, GetFinalSegmentsArgs args)
{
    answerAfterWork(m_engine, "getFinalSegments", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<TranscriptSegment>>& c) {
                        requireMeetingId(id);
                        c.ok(finalSegmentsOf(m_context.database(), id));
                    });
}

void TranscriptArea::getKeySegments(Call<std::vector<KeySegment>> call, GetKeySegmentsArgs args)
{
    answerAfterWork(m_engine, "getKeySegments", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<KeySegment>>& c) {
                        requireMeetingId(id);
                        c.ok(keySegmentsOf(m_context.database(), id));
                    });
}

void TranscriptArea::setSegmentKeyed(Call<void> call, SetSegmentKeyedArgs args)
{
    answerAfterWork(m_engine, "setSegmentKeyed", SimulatedWork::read, std::move(call), [this, args](Call<void>& c) {
        requireMeetingId(args.meetingId);
        if (!cfcore::setSegmentKeyed(m_context.database(), args.meetingId, args.segmentId, args.keyed))
            throw MeetingError(kBadRequest, "转写片段不存在");
        c.ok();
    });
}

void TranscriptArea::getNetworkGaps(Call<std::vector<NetworkGap>> call, GetNetworkGapsArgs args)
{
    answerAfterWork(m_engine, "getNetworkGaps", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<NetworkGap>>& c) {
                        requireMeetingId(id);
                        c.ok(networkGapsOf(m_context.database(), id));
                    });
}

void TranscriptArea::getSpeakers(Call<std::vector<Speaker>> call, GetSpeakersArgs args)
{
    answerAfterWork(m_engine, "getSpeakers", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::vector<Speaker>>& c) {
                        requireMeetingId(id);
                        c.ok(speakersOf(m_context.database(), id));
                    });
}

void TranscriptArea::speakerLabel(Call<void> call, SpeakerLabelArgs args)
{
    answerAfterWork(m_engine, "speakerLabel", SimulatedWork::read, std::move(call), [this, args](Call<void>& c) {
        Database& db = m_context.database();
        requireMeeting(db, args.meetingId);
        if (args.label)
            requireWithinLimit(*args.label, kMaxSpeakerLabelCodePoints, speakerLabelTooLongMessage());
        setSpeakerLabel(db, args.meetingId, static_cast<std::int64_t>(args.speakerId), args.label);
        c.ok();
    });
}

void TranscriptArea::observeTranscript(Call<void> call, ObserveTranscriptArgs args)
{
    m_engine.subscribeTranscript(args.sink);
    call.ok();
}

void TranscriptArea::transcriptReplaceAll(Call<ReplaceAllResult> call, TranscriptReplaceAllArgs args)
{
    answerAfterWork(m_engine, "transcriptReplaceAll", SimulatedWork::read, std::move(call),
                    [this, args](Call<ReplaceAllResult>& c) {
                        Database& db = m_context.database();
                        requireMeetingId(args.meetingId);
                        if (args.find.empty())
                            throw MeetingError(kBadRequest, "查找内容不能为空");
                        // No segment within its limit holds a longer find, and a longer
                        // replacement would overrun every segment it lands in.
                        requireWithinLimit(args.find, kMaxSegmentTextCodePoints, findTooLongMessage());
                        requireWithinLimit(args.replacement, kMaxSegmentTextCodePoints,
                                           replacementResultTooLongMessage());
                        c.ok(inTransaction(db, [&] {
                            return replaceInSegments(db, args.meetingId, args.find, args.replacement);
                        }));
                    });
}

void TranscriptArea::transcriptRestoreSegments(Call<std::uint32_t> call, TranscriptRestoreSegmentsArgs args)
{
    answerAfterWork(m_engine, "transcriptRestoreSegments", SimulatedWork::read, std::move(call),
                    [this, args](Call<std::uint32_t>& c) {
                        Database& db = m_context.database();
                        requireMeetingId(args.meetingId);
                        for (const SegmentTextOriginal& original : args.previousTexts)
                            requireWithinLimit(original.previousText, kMaxSegmentTextCodePoints,
                                               segmentTooLongMessage());
                        c.ok(inTransaction(
                            db, [&] { return restoreSegmentTexts(db, args.meetingId, args.previousTexts); }));
                    });
}

void TranscriptArea::transcriptUpdateSegment(Call<std::uint32_t> call, TranscriptUpdateSegmentArgs args)
{
    answerAfterWork(m_engine, "transcriptUpdateSegment", SimulatedWork::read, std::move(call),
                    [this, args](Call<std::uint32_t>& c) {
                        requireMeetingId(args.meetingId);
                        requireWithinLimit(args.text, kMaxSegmentTextCodePoints, segmentTooLongMessage());
                        c.ok(setSegmentText(m_context.database(), args.meetingId, args.segmentId, args.text));
                    });
}

} // namespace cfcore
