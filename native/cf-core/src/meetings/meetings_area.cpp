/*
 * Answers the meeting requests of the open account. Every handler but observeMeetingState hands
 * its work to m_context.answerAfterWork with an operation name and a SimulatedWork kind, and
 * inside that work it either answers the call or throws a CoreError carrying the refusal's code.
 * Transitions of the live meeting go to the shared MeetingEngine, which answers the call itself.
 * Listing, renaming, drafts and deletion go straight to the account database through the store
 * functions. The constructor also registers a check for unread WAL changes that runs once a
 * database has been opened.
 */
#include "meetings/meetings_area.h"

#include <cstdio>

#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "common/file_ops.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "recordings/live_recording.h"
#include "recordings/recording_store.h"
#include "store/material_store.h"
#include "store/meeting_store.h"
#include "store/note_follow.h"
#include "text/note_text.h"

namespace cfcore {

MeetingsArea::MeetingsArea(CoreContext& context, MeetingEngine& engine)
    : m_context(context)
    , m_engine(engine)
{
    // Registered rather than called now, so the check runs against a database that has already
    // been opened.
    m_context.addAfterDatabaseOpened([this] { tellUnreadChanges(); });
}

void MeetingsArea::tellUnreadChanges()
{
    // Empty when the open read every change; otherwise it holds where the unread changes were
    // copied.
    const std::optional<std::string>& copy = m_context.database().unreadChangesCopy();
    if (!copy)
        return;
    std::fprintf(stderr, "[cf-core] 数据库日志文件已损坏，最近的更改无法读取；副本：%s\n", copy->c_str());
    // The event names no meeting: the screens that follow a meeting pass it
    // by, and the application shows its message.
    m_engine.broadcastStateOrKeep(std::string(), MeetingStateStatus::archived, unreadChangesMessage(*copy));
}

void MeetingsArea::generateMeetingId(Call<std::string, ErrorReply::generic> call, GenerateMeetingIdArgs)
{
    // Nothing is stored here, so this call does not reserve the id.
    m_context.answerAfterWork("generateMeetingId", SimulatedWork::read, std::move(call),
                    [](Call<std::string, ErrorReply::generic>& c) { c.ok(newUuidV4()); });
}

void MeetingsArea::meetingStart(Call<std::string> call, MeetingStartArgs args)
{
    m_context.answerAfterWork("meetingStart", SimulatedWork::start, std::move(call),
                    [this, args](Call<std::string>& c) {
                        // Limits are checked before the engine is reached, so an oversized title,
                        // agenda, participant list or hotword list refuses the start with no
                        // transition at all.
                        requireMeetingFormWithinLimits(args.title, args.agenda, args.participants);
                        requireHotwordsWithinLimits(args.hotwords);
                        // The engine gets the call and answers it, either with the meeting's id or
                        // with a refusal.
                        m_engine.start(c, args);
                    });
}

void MeetingsArea::meetingPause(Call<void> call, MeetingPauseArgs args)
{
    // Like the other transitions, this only forwards the id; the engine checks it and answers c.
    m_context.answerAfterWork("meetingPause", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<void>& c) { m_engine.pause(c, id); });
}

void MeetingsArea::meetingResume(Call<void> call, MeetingResumeArgs args)
{
    m_context.answerAfterWork("meetingResume", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<void>& c) { m_engine.resume(c, id); });
}

void MeetingsArea::meetingEndFast(Call<void> call, MeetingEndFastArgs args)
{
    m_context.answerAfterWork("meetingEndFast", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<void>& c) { m_engine.end(c, id); });
}

void MeetingsArea::markMeetingAborted(Call<void> call, MarkMeetingAbortedArgs args)
{
    m_context.answerAfterWork("markMeetingAborted", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<void>& c) { m_engine.abort(c, id); });
}

void MeetingsArea::reconnectNow(Call<void> call, ReconnectNowArgs args)
{
    m_context.answerAfterWork("reconnectNow", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<void>& c) { m_engine.reconnect(c, id); });
}

void MeetingsArea::setMicMuted(Call<bool> call, SetMicMutedArgs args)
{
    m_context.answerAfterWork("setMicMuted", SimulatedWork::read, std::move(call),
                    [this, muted = args.muted](Call<bool>& c) { c.ok(m_engine.setMuted(muted)); });
}

void MeetingsArea::isDriverAlive(Call<bool> call, IsDriverAliveArgs)
{
    m_context.answerAfterWork("isDriverAlive", SimulatedWork::read, std::move(call),
                    [this](Call<bool>& c) { c.ok(m_engine.isAlive()); });
}

void MeetingsArea::meetingPosition(Call<std::int64_t> call, MeetingPositionArgs args)
{
    // The position comes from the engine, not from the positionMs stored with the meeting.
    m_context.answerAfterWork("meetingPosition", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<std::int64_t>& c) { c.ok(m_engine.positionOf(id)); });
}

void MeetingsArea::cleanupOtherOrphans(Call<void> call, CleanupOtherOrphansArgs args)
{
    m_context.answerAfterWork("cleanupOtherOrphans", SimulatedWork::transition, std::move(call),
                    [this, keep = args.keepMeetingId](Call<void>& c) {
                        // ok is sent only after the cleanup returns; if the cleanup throws, the
                        // call is never answered ok.
                        m_engine.cleanupOtherOrphans(keep);
                        c.ok();
                    });
}

void MeetingsArea::deleteMeeting(Call<void> call, DeleteMeetingArgs args)
{
    m_context.answerAfterWork("deleteMeeting", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<void>& c) {
                        // A malformed id is refused first. Because an empty id already fails here,
                        // it can never match an empty live id in the check below.
                        requireMeetingId(id);
                        if (id == m_engine.liveMeetingId())
                            throw CoreError(CoreErrorCode::asrSessionBusy, "会议正在进行中，结束后才能删除");
                        Database& db = m_context.database();
                        // The result is not checked, so an id with no stored row still has its
                        // leftovers and its recording removed, and the call still answers ok.
                        deleteStoredMeeting(db, id);
                        LiveRecording::removeLeftovers(m_context.accountFolder(), id);
                        try {
                            // No transaction spans the files: if removing the recording fails, the
                            // row and the leftovers are already gone when internalError is thrown.
                            removeFile(recordingPathOf(m_context.accountFolder(), id));
                        } catch (const FileError& e) {
                            throw CoreError(CoreErrorCode::internalError, std::string("删除会议录音失败：") + e.what());
                        }
                        c.ok();
                    });
}

void MeetingsArea::listMeetings(Call<std::vector<Meeting>> call, ListMeetingsArgs)
{
    m_context.answerAfterWork("listMeetings", SimulatedWork::read, std::move(call),
                    [this](Call<std::vector<Meeting>>& c) { c.ok(listStoredMeetings(m_context.database())); });
}

void MeetingsArea::meetingRename(Call<void> call, MeetingRenameArgs args)
{
    m_context.answerAfterWork("meetingRename", SimulatedWork::read, std::move(call),
                    [this, args](Call<void>& c) {
                        requireMeetingId(args.meetingId);
                        // The limit is checked on the raw text before decoding; decoding then
                        // refuses invalid UTF-8, and a title that is blank after trimming is
                        // refused too. For example, "  周会 " is stored as "周会".
                        requireWithinLimit(args.title, kMaxMeetingTitleCodePoints, meetingTitleTooLongMessage());
                        const std::optional<std::u32string> title = decodeUtf8(args.title);
                        if (!title)
                            throw CoreError(CoreErrorCode::badRequest, "会议标题含有无效字符");
                        const std::u32string_view trimmed = trimBlank(*title);
                        if (trimmed.empty())
                            throw CoreError(CoreErrorCode::badRequest, "会议标题不能为空");
                        Database& db = m_context.database();
                        // Read before the rename because followMeetingRename needs the old title.
                        const std::optional<StoredMeeting> before = findMeeting(db, args.meetingId);
                        if (!before)
                            throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
                        const std::string newTitle = encodeUtf8(trimmed);
                        // Both writes commit together or roll back together.
                        inTransaction(db, [&] {
                            renameMeeting(db, args.meetingId, newTitle);
                            followMeetingRename(db, args.meetingId, before->meeting.title, newTitle);
                        });
                        c.ok();
                    });
}

void MeetingsArea::meetingSaveDraft(Call<std::string> call, MeetingSaveDraftArgs args)
{
    m_context.answerAfterWork("meetingSaveDraft", SimulatedWork::read, std::move(call),
                    [this, args](Call<std::string>& c) {
                        requireMeetingFormWithinLimits(args.title, args.agenda, args.participants);
                        requireMaterialsWithinLimits(args.materials);
                        Database& db = m_context.database();
                        Meeting draft{};
                        // Only an existing planned meeting can be overwritten. The stored meeting
                        // is copied first, so its id, startedAtMs and any other fields the form
                        // does not carry are kept.
                        if (args.draftId) {
                            requireMeetingId(*args.draftId);
                            const std::optional<StoredMeeting> existing = findMeeting(db, *args.draftId);
                            if (!existing)
                                throw CoreError(CoreErrorCode::draftNotFound, "草稿不存在");
                            if (existing->meeting.status != MeetingStatus::planned)
                                throw CoreError(CoreErrorCode::draftOverwriteRejected, "仅未开始会议可暂存覆盖");
                            draft = existing->meeting;
                        } else {
                            draft.id = newUuidV4();
                            draft.startedAtMs = m_context.nowMs();
                        }
                        draft.title = args.title;
                        draft.agenda = args.agenda;
                        draft.participants = args.participants;
                        // Status and source are set on every save, whether the draft is new or
                        // overwritten.
                        draft.status = MeetingStatus::planned;
                        draft.source = "live";
                        // The draft and its materials are stored together or not at all, so a
                        // failed save never leaves a draft without the materials it had.
                        inTransaction(db, [&] {
                            writeMeeting(db, draft);
                            // Materials are replaced, not merged, so a save that lists fewer
                            // materials drops the others.
                            deleteMaterials(db, draft.id);
                            if (insertMaterials(db, draft.id, args.materials, m_context.nowMs()).failedCount > 0)
                                throw CoreError(CoreErrorCode::internalError, "草稿材料保存失败，请重试");
                        });
                        // Answers with the given draft id when one was passed, otherwise with the
                        // new one.
                        c.ok(draft.id);
                    });
}

void MeetingsArea::observeMeetingState(Call<void> call, ObserveMeetingStateArgs args)
{
    // Not deferred through answerAfterWork: the sink is registered and the call answered at once.
    m_engine.subscribeState(args.sink);
    call.ok();
}

} // namespace cfcore
