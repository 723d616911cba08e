#include "notes/notes_area.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string_view>
#include <thread>

#include <sodium.h>

#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/shared_settings.h"
#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"
#include "common/text_limits.h"
#include "notes/note_share.h"
#include "notes/note_todos.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "store/material_store.h"
#include "store/meeting_store.h"
#include "store/note_store.h"
#include "store/transcript_store.h"
#include "text/note_text.h"

namespace cfcore {

namespace {

constexpr char kCloudDisabledMessage[] = "云端功能已停用，可在「设置 → 云端功能」开启后使用";
constexpr std::int64_t kShareValidityMs = 7LL * 24 * 60 * 60 * 1000;
// What a note service takes, at speed 1.
constexpr std::uint32_t kGenerationFromMs = 3000;
constexpr std::uint32_t kGenerationToMs = 10000;

void requireCloudFeatures(const Database& db)
{
    if (!readSwitch(db, kCloudFeaturesKey))
        throw CoreError(CoreErrorCode::cloudDisabled, kCloudDisabledMessage);
}

StoredMeeting requireMeeting(const Database& db, const std::string& meetingId)
{
    requireMeetingId(meetingId);
    std::optional<StoredMeeting> stored = findMeeting(db, meetingId);
    if (!stored)
        throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
    return std::move(*stored);
}

const char* styleName(NoteDepth depth)
{
    return depth == NoteDepth::detailed ? "detailed" : "actionItems";
}

// The note style the settings page stores; anything but "detailed" keeps
// the note short.
NoteDepth settingsDepth(const Database& db)
{
    return readSetting(db, shared_settings::noteStyle.key) == "detailed" ? NoteDepth::detailed : NoteDepth::actionItems;
}

bool sameActionItems(const std::vector<NoteActionItem>& a, const std::vector<NoteActionItem>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const NoteActionItem& x, const NoteActionItem& y) {
        return x.text == y.text && x.owner == y.owner && x.deadline == y.deadline && x.priority == y.priority;
    });
}

bool isBlankText(const std::string& text)
{
    const std::optional<std::u32string> decoded = decodeUtf8(text);
    return decoded ? trimBlank(*decoded).empty() : text.empty();
}

// The text of the materials a meeting was prepared with, for the note to
// lean on; a long material counts by its beginning, which names what it is
// about, so that the note stays quick.
std::string noteMaterialsOf(const Database& db, const std::string& meetingId)
{
    constexpr std::size_t kMaxMaterialBytes = 64 * 1024;
    std::string text;
    for (const PreMeetingMaterial& material : listMaterials(db, meetingId)) {
        if (text.size() >= kMaxMaterialBytes)
            break;
        text += material.markdownText.substr(0, kMaxMaterialBytes - text.size());
        text += '\n';
    }
    return text;
}

// Why a generation made no note, as the user may read it: a failure the
// user is told of in the core's words as it stands, any other in general
// words (its own text is for the log).
std::string toldFailure(const std::string& failure)
{
    const bool told = std::any_of(
        user_texts::kUserTexts.begin(), user_texts::kUserTexts.end(), [&failure](const user_texts::UserText& text) {
            const std::string_view declared(text.text);
            return text.match == user_texts::Match::whole ? failure == declared : failure.starts_with(declared);
        });
    return told ? failure : std::string(user_texts::noteGenerationFailed);
}

} // namespace

struct NotesArea::Generation {
    std::string meetingId;
    // The account it belongs to: a logout meanwhile must not put it into
    // the next account's database.
    std::string accountFolder;
    NoteDepth depth = NoteDepth::actionItems;
    NoteRequest request;
    std::optional<std::string> endedMessage;
    std::optional<Call<MeetingNote>> call;
};

NotesArea::NotesArea(CoreContext& context, MeetingEngine& engine)
    : m_context(context)
    , m_engine(engine)
{
    m_engine.setEndedHook([this](const std::string& meetingId, const std::optional<std::string>& message) {
        const Database& db = m_context.database();
        if (!readSwitch(db, kCloudFeaturesKey) || m_generating.count(meetingId))
            return false;
        return startGeneration(meetingId, settingsDepth(db), message, std::nullopt);
    });
    m_context.addAfterDatabaseOpened([this] { resumeInterruptedGenerations(); });
}

void NotesArea::resumeInterruptedGenerations()
{
    try {
        Database& db = m_context.database();
        const bool cloud = readSwitch(db, kCloudFeaturesKey);
        for (const PendingNoteGeneration& pending : pendingNoteGenerations(db)) {
            clearNoteGenerating(db, pending.meetingId);
            if (!cloud || m_generating.count(pending.meetingId))
                continue;
            const std::optional<StoredMeeting> stored = findMeeting(db, pending.meetingId);
            const MeetingStatus status = stored ? stored->meeting.status : MeetingStatus::aborted;
            if (!stored || status == MeetingStatus::recording || status == MeetingStatus::paused
                || status == MeetingStatus::planned || status == MeetingStatus::importing)
                continue;
            const NoteDepth depth = pending.style == "detailed" ? NoteDepth::detailed : NoteDepth::actionItems;
            startGeneration(pending.meetingId, depth, std::nullopt, std::nullopt);
        }
    } catch (const std::exception& e) {
        // Left for the next open; the account opens all the same.
        std::fprintf(stderr, "[cf-core] 未完成的纪要生成未能重新开始：%s\n", e.what());
    }
}

bool NotesArea::startGeneration(const std::string& meetingId, NoteDepth depth, std::optional<std::string> endedMessage,
                                std::optional<Call<MeetingNote>> call)
{
    const Database& db = m_context.database();
    const std::optional<StoredMeeting> stored = findMeeting(db, meetingId);
    if (!stored)
        return false;
    const std::vector<TranscriptSegment> segments = finalSegmentsOf(db, meetingId);
    if (segments.empty())
        return false;
    std::map<std::int64_t, std::optional<std::string>> labels;
    for (const Speaker& speaker : speakersOf(db, meetingId))
        labels[speaker.speakerId] = speaker.label;

    auto generation = std::make_shared<Generation>();
    generation->meetingId = meetingId;
    generation->accountFolder = m_context.accountFolder();
    generation->depth = depth;
    generation->endedMessage = std::move(endedMessage);
    generation->call = std::move(call);
    NoteRequest& request = generation->request;
    // A title the core gave (an earlier note's, an import's file name) gives
    // way to what the meeting's content suggests.
    if (stored->meeting.titleGenerated || stored->placeholderTitle)
        request.fallbackTitle = stored->meeting.title;
    else
        request.title = stored->meeting.title;
    request.agenda = stored->meeting.agenda;
    if (stored->meeting.hotwords) {
        for (const Hotword& hotword : *stored->meeting.hotwords)
            request.terms.push_back(hotword.word);
    }
    request.materials = noteMaterialsOf(db, meetingId);
    request.depth = depth;
    request.meetingStartMs = stored->meeting.startedAtMs;
    request.lines.reserve(segments.size());
    for (const TranscriptSegment& segment : segments) {
        const auto label = labels.find(segment.speakerId);
        request.lines.push_back(
            {speakerCaption(segment.speakerId, label == labels.end() ? std::nullopt : label->second), segment.text});
    }

    if (sodium_init() < 0)
        throw std::runtime_error("加密库初始化失败");
    const std::int64_t waitMs = kGenerationFromMs + randombytes_uniform(kGenerationToMs - kGenerationFromMs + 1);

    try {
        // Kept until the generation has finished, so a process that dies
        // meanwhile leaves it to be started again.
        markNoteGenerating(db, meetingId, styleName(depth), m_context.nowMs());
    } catch (const std::exception&) {
        // Only the restart after a crash is lost; the generation goes on.
    }
    m_generating.insert(meetingId);
    m_context.noteGenerationStarted();
    m_engine.broadcastState(meetingId, MeetingStateStatus::generating);
    // The work leaves the worker free; the reply waits at least as long as
    // a note service would take.
    const auto due = m_context.workDoneAt(waitMs);
    std::thread([this, generation, due] {
        auto note = std::make_shared<GeneratedNote>();
        std::optional<std::string> failure;
        try {
            *note = generateMeetingNote(generation->request);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        std::this_thread::sleep_until(due);
        runOnWorker([this, generation, note, failure] { finishGeneration(*generation, *note, failure); });
    }).detach();
    return true;
}

void NotesArea::finishGeneration(Generation& generation, const GeneratedNote& note, std::optional<std::string> failure)
{
    std::optional<MeetingNote> stored;
    CoreErrorCode code = CoreErrorCode::internalError;
    if (!failure) {
        try {
            stored = storeGenerated(generation, note);
        } catch (const CoreError& e) {
            code = e.code();
            failure = e.what();
        } catch (const std::exception& e) {
            failure = failureText("纪要保存失败：", e);
        }
    }
    m_generating.erase(generation.meetingId);
    m_context.noteGenerationFinished();
    // Finished, stored or failed: nothing to start again. Another account's
    // database keeps its own record.
    if (m_context.isOpen() && m_context.accountFolder() == generation.accountFolder) {
        try {
            clearNoteGenerating(m_context.database(), generation.meetingId);
        } catch (const std::exception&) {
            // Started once more at the next open, which stores the same note.
        }
    }
    if (generation.call) {
        if (stored)
            generation.call->ok(*stored);
        else
            generation.call->error(code, failure.value_or(user_texts::noteGenerationFailed));
    }
    if (stored)
        m_context.checkpointDatabase();
    // A generation nobody asked for (the one after a meeting's end) has no
    // call to fail: its ended event says why it made no note, in a text the
    // user may be told, for a page that is open now or opens later. Only a
    // failure takes the place of the end's own message.
    std::optional<std::string> endedMessage = generation.endedMessage;
    if (!stored)
        endedMessage = toldFailure(failure.value_or(user_texts::noteGenerationFailed));
    m_engine.broadcastState(generation.meetingId, MeetingStateStatus::ended, std::move(endedMessage));
}

MeetingNote NotesArea::storeGenerated(const Generation& generation, const GeneratedNote& note)
{
    if (m_context.accountFolder() != generation.accountFolder)
        throw CoreError(CoreErrorCode::internalError, "账号已切换，纪要未保存");
    Database& db = m_context.database();
    const std::int64_t now = m_context.nowMs();
    MeetingNote result{generation.meetingId, note.markdown, styleName(generation.depth), now};
    // Nothing to summarise: no note, and the empty text the page shows as none.
    if (note.markdown.empty())
        return result;
    inTransaction(db, [&] {
        const std::optional<StoredMeeting> meeting = findMeeting(db, generation.meetingId);
        if (!meeting)
            throw CoreError(CoreErrorCode::badRequest, "会议已删除，纪要未保存");
        writeNote(db, result);
        replaceActionItems(db, generation.meetingId, note.actionItems, now);
        if ((isBlankText(meeting->meeting.title) || meeting->meeting.titleGenerated || meeting->placeholderTitle)
            && !note.suggestedTitle.empty() && note.suggestedTitle != meeting->meeting.title)
            setGeneratedTitle(db, generation.meetingId, note.suggestedTitle);
    });
    return result;
}

void NotesArea::hasNote(Call<bool> call, HasNoteArgs args)
{
    m_context.answerAfterWork("hasNote", SimulatedWork::read, std::move(call), [this, id = args.meetingId](Call<bool>& c) {
        requireMeetingId(id);
        c.ok(hasStoredNote(m_context.database(), id));
    });
}

void NotesArea::isNoteGenerating(Call<bool> call, IsNoteGeneratingArgs args)
{
    m_context.answerAfterWork("isNoteGenerating", SimulatedWork::read, std::move(call),
                    [this, id = args.meetingId](Call<bool>& c) {
                        requireMeetingId(id);
                        c.ok(m_generating.count(id) > 0);
                    });
}

void NotesArea::noteExport(Call<std::string> call, NoteExportArgs args)
{
    m_context.answerAfterWork("noteExport", SimulatedWork::read, std::move(call),
                    [this, args](Call<std::string>& c) {
                        if (args.format != "markdown")
                            throw CoreError(CoreErrorCode::badRequest, "仅支持导出 Markdown 格式");
                        const Database& db = m_context.database();
                        requireMeeting(db, args.meetingId);
                        // Without a note the meeting's text is its transcript, so that
                        // the page can offer it for correction before a note is made.
                        if (const std::optional<MeetingNote> note = findNote(db, args.meetingId)) {
                            c.ok(note->content);
                            return;
                        }
                        std::string text;
                        for (const TranscriptSegment& segment : finalSegmentsOf(db, args.meetingId)) {
                            if (!text.empty())
                                text += "\n\n";
                            text += segment.text;
                        }
                        c.ok(text);
                    });
}

void NotesArea::noteSave(Call<void> call, NoteSaveArgs args)
{
    m_context.answerAfterWork("noteSave", SimulatedWork::read, std::move(call), [this, args](Call<void>& c) {
        Database& db = m_context.database();
        const StoredMeeting meeting = requireMeeting(db, args.meetingId);
        requireWithinLimit(args.content, kMaxNoteCodePoints, noteTooLongMessage());
        if (!decodeUtf8(args.content))
            throw CoreError(CoreErrorCode::badRequest, "纪要内容含有无效字符");
        const std::optional<MeetingNote> before = findNote(db, args.meetingId);
        const std::int64_t now = m_context.nowMs();
        // An edited "待办" section decides the open items, as the generated one did;
        // a note without the section leaves them as they are.
        const std::optional<std::vector<NoteActionItem>> todos =
            parseNoteTodos(args.content, meeting.meeting.startedAtMs);
        inTransaction(db, [&] {
            writeNote(db, {args.meetingId, args.content, before ? before->style : std::string("edited"), now});
            if (todos && !sameActionItems(*todos, actionItemsOf(db, args.meetingId)))
                replaceActionItems(db, args.meetingId, *todos, now);
        });
        c.ok();
        m_context.checkpointDatabase();
    });
}

void NotesArea::regenerateNote(Call<MeetingNote> call, RegenerateNoteArgs args)
{
    m_context.answerAfterWork("regenerateNote", SimulatedWork::transition, std::move(call),
                    [this, args](Call<MeetingNote>& c) {
                        const Database& db = m_context.database();
                        const StoredMeeting stored = requireMeeting(db, args.meetingId);
                        requireCloudFeatures(db);
                        const MeetingStatus status = stored.meeting.status;
                        if (args.meetingId == m_engine.liveMeetingId() || status == MeetingStatus::recording
                            || status == MeetingStatus::paused || status == MeetingStatus::planned
                            || status == MeetingStatus::importing)
                            throw CoreError(CoreErrorCode::badRequest, "会议尚未结束，结束后才能生成纪要");
                        // In the words the user is shown: the page may not yet
                        // know of a generation started after the meeting ended.
                        if (m_generating.count(args.meetingId))
                            throw CoreError(CoreErrorCode::internalError,
                                            std::string(user_texts::noteGenerating) + "，请稍候");
                        const NoteDepth depth = args.style == SummaryStyle::detailed ? NoteDepth::detailed
                                                                                     : NoteDepth::actionItems;
                        if (!startGeneration(args.meetingId, depth, std::nullopt, c))
                            c.ok(MeetingNote{args.meetingId, std::string(), styleName(depth),
                                             m_context.nowMs()});
                    });
}

void NotesArea::shareNote(Call<ShareNoteResponse> call, ShareNoteArgs args)
{
    m_context.answerAfterWork("shareNote", SimulatedWork::transition, std::move(call),
                    [this, id = args.meetingId](Call<ShareNoteResponse>& c) {
                        const Database& db = m_context.database();
                        requireMeeting(db, id);
                        requireCloudFeatures(db);
                        const std::optional<MeetingNote> note = findNote(db, id);
                        if (!note || isBlankText(note->content))
                            throw CoreError(CoreErrorCode::badRequest, "该会议还没有纪要，无法分享");
                        NoteShareSecret secret = newShareSecret();
                        const std::int64_t now = m_context.nowMs();
                        insertNoteShare(db, {hashShareToken(secret.token), id, hashSharePassword(secret.password),
                                             now, now + kShareValidityMs});
                        // The link and its password are capabilities: neither goes to the log.
                        std::fprintf(stderr, "[cf-core] 已创建纪要分享：会议 %s，主机 %s\n", id.c_str(), kShareHost);
                        c.ok(ShareNoteResponse{shareUrlOf(secret.token), secret.password});
                        sodium_memzero(secret.password.data(), secret.password.size());
                        sodium_memzero(secret.token.data(), secret.token.size());
                    });
}

void NotesArea::listOpenActionItems(Call<std::vector<ActionItemRow>> call, ListOpenActionItemsArgs)
{
    m_context.answerAfterWork("listOpenActionItems", SimulatedWork::read, std::move(call),
                    [this](Call<std::vector<ActionItemRow>>& c) { c.ok(openActionItems(m_context.database())); });
}

} // namespace cfcore
