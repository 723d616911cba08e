#include "meetings/meeting_engine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <unordered_set>

#include "cfcore/generated/core_types_wire.h"
#include "cfcore/generated/shared_settings.h"
#include "cfcore/generated/user_texts.h"
#include "common/core_error.h"
#include "common/file_ops.h"
#include "recognition/recogniser.h"
#include "recordings/live_recording.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "store/meeting_store.h"
#include "store/transcript_store.h"

namespace cfcore {

namespace {

constexpr std::int64_t kTickMs = 100;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kDefaultDurationLimitMs = 5 * 60 * kMinuteMs;
constexpr std::int64_t kLimitWarningMs = 10 * kMinuteMs;
constexpr std::int64_t kAutoReconnectMs = 10'000;

constexpr char kBusyMessage[] = "已有会议正在进行转写，请先结束当前会议";
constexpr char kNotLive[] = "该会议不在本机进行中";
constexpr char kLinkDropped[] = "网络连接中断，正在重连";
constexpr char kAutoPaused[] = "长时间未检测到发言，会议已自动暂停";
constexpr char kPauseTimedOut[] = "会议暂停时间过长，已自动结束";
// Lines waiting for the database, and an automatic end that failed, are
// tried again after this while the meeting is live.
constexpr std::int64_t kUnsavedRetryMs = 2'000;
constexpr std::int64_t kSamplesPerMs = 16;

// What the meeting page says while the meeting's audio or its lines cannot
// be stored: one declared text for each state of the two, so that the
// client reads the state from the text's name. While the audio is stopped
// the sidebar reads "录音未保存", and the page says the same and which part
// of the audio stays; a meeting that is paused, or recorded without live
// transcription, is not told that its transcript goes on.
struct StoppedRecordingNotices {
    const char* alone;
    const char* transcriptGoesOn;
    const char* linesWaitDiskFull;
    const char* linesWait;
    const char* linesSaved;
};

constexpr StoppedRecordingNotices kStoppedForSpace{
    user_texts::recordingStoppedDiskFull, user_texts::recordingStoppedDiskFullTranscriptGoesOn,
    user_texts::recordingStoppedDiskFullLinesWaitDiskFull, user_texts::recordingStoppedDiskFullLinesWait,
    user_texts::recordingStoppedDiskFullLinesSaved};
constexpr StoppedRecordingNotices kStoppedUnwritable{
    user_texts::recordingStoppedUnwritable, user_texts::recordingStoppedUnwritableTranscriptGoesOn,
    user_texts::recordingStoppedUnwritableLinesWaitDiskFull, user_texts::recordingStoppedUnwritableLinesWait,
    user_texts::recordingStoppedUnwritableLinesSaved};

// The stored minutes, the shared default when none (or nothing usable) is
// stored.
int settingMinutes(const Database& db, const shared_settings::SharedSetting<std::int32_t>& setting)
{
    const std::optional<std::string> text = readSetting(db, setting.key);
    if (!text)
        return setting.defaultValue;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value <= 0)
        return setting.defaultValue;
    return value;
}

// The errno of a recording that could not be written, 0 when unknown.
int errorNumberOf(const std::exception& error)
{
    const auto* file = dynamic_cast<const FileError*>(&error);
    return file ? file->errorNumber() : 0;
}

const StoppedRecordingNotices& stoppedRecordingNotices(int errorNumber)
{
    return isNoSpaceError(errorNumber) ? kStoppedForSpace : kStoppedUnwritable;
}

bool settingSwitch(const Database& db, const shared_settings::SharedSetting<bool>& setting)
{
    const std::optional<std::string> text = readSetting(db, setting.key);
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return setting.defaultValue;
}

} // namespace

struct MeetingEngine::Live {
    std::string id;
    std::uint64_t generation = 0;
    bool paused = false;
    bool muted = false;
    bool disconnected = false;
    bool persistFailedSent = false;
    bool approachingSent = false;
    bool limitReachedSent = false;
    // The audio could not be written (from the start, or from then on):
    // the errno, 0 when unknown. Told once.
    std::optional<int> recordingStopped;
    // The audio stopped and went on again, with silence in the gap.
    bool recordingWentOn = false;
    // Finals the database would not take, in their order; a later final is
    // never stored before them. Kept until a write succeeds.
    std::vector<TranscriptSegment> unsaved;
    StorageFailure unsavedFailure = StorageFailure::other;
    // Told that finals waited; the page is told again once they are stored.
    bool unsavedTold = false;
    // The end is stored: the finals it cut short are stored with it.
    bool endStored = false;
    // The failure of the automatic end last told (the duration limit's, or
    // a too long pause's); the end is tried again.
    const char* autoEndFailureTold = nullptr;
    // The latest notice the client was told of the meeting's storage.
    std::string toldNotice;
    Scheduler::TimerId unsavedRetry = 0;
    std::unique_ptr<recognition::AudioSource> audio;
    std::unique_ptr<recognition::Recogniser> recogniser;
    // Live transcription runs in the cloud: a meeting begun with the cloud
    // features off is recorded only, with no drafts and no finals.
    bool transcribing = true;
    bool soundDriven = false;
    std::unique_ptr<LiveRecording> recording;
    std::int64_t positionMs = 0;
    std::int64_t clockMs = 0;
    std::int64_t lastSpeechMs = 0;
    std::int64_t gapStartMs = 0;
    std::int64_t autoPauseMs = 0;
    std::int64_t pauseTimeoutMs = 0;
    std::unordered_set<std::string> finals;
    Scheduler::TimerId tick = 0;
    Scheduler::TimerId pauseTimeout = 0;
    Scheduler::TimerId autoReconnect = 0;
    std::vector<std::int16_t> samples;
};

MeetingEngine::MeetingEngine(CoreContext& context)
    : m_context(context)
    , m_durationLimitMs(kDefaultDurationLimitMs)
{
    m_context.setBeforeAccountSwitch([this] { abortForAccountSwitch(); });
    m_context.addAfterDatabaseOpened([this] { settleLeftRecordings(); });
}

void MeetingEngine::abortForAccountSwitch()
{
    if (!m_live)
        return;
    try {
        endLive(MeetingStatus::aborted, std::nullopt, nullptr);
    } catch (const std::exception&) {
        // The old database would not take the status: the meeting stays an
        // orphan there, but nothing of it reaches the next account.
        if (!m_live)
            return;
        const std::string id = m_live->id;
        stopLive();
        broadcast(id, MeetingStateStatus::aborted, false);
    }
}

MeetingEngine::~MeetingEngine() = default;

std::string MeetingEngine::liveMeetingId() const
{
    return m_live ? m_live->id : std::string();
}

std::int64_t MeetingEngine::positionOf(const std::string& meetingId)
{
    requireMeetingId(meetingId);
    if (m_live && m_live->id == meetingId) {
        catchUp();
        if (m_live && m_live->id == meetingId)
            return m_live->positionMs;
    }
    const std::optional<StoredMeeting> stored = findMeeting(m_context.database(), meetingId);
    if (!stored)
        throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
    return stored->positionMs;
}

void MeetingEngine::broadcast(const std::string& meetingId, MeetingStateStatus status, bool asrConnected,
                              std::optional<std::string> message, bool persistFailed)
{
    const MeetingState state{meetingId, status, asrConnected, std::move(message), persistFailed};
    std::erase_if(m_stateSinks, [&state](StreamSink<MeetingState>& sink) { return !sink.add(state); });
}

void MeetingEngine::subscribeState(StreamSink<MeetingState> sink)
{
    for (const MeetingState& state : m_unheardStates) {
        if (!sink.add(state))
            return;
    }
    m_unheardStates.clear();
    m_stateSinks.push_back(std::move(sink));
}

void MeetingEngine::broadcastStateOrKeep(const std::string& meetingId, MeetingStateStatus status,
                                         std::optional<std::string> message)
{
    const MeetingState state{meetingId, status, false, std::move(message), false};
    std::erase_if(m_stateSinks, [&state](StreamSink<MeetingState>& sink) { return !sink.add(state); });
    if (m_stateSinks.empty())
        m_unheardStates.push_back(state);
}

void MeetingEngine::emit(const std::vector<TranscriptUpdate>& updates)
{
    for (const TranscriptUpdate& update : updates)
        std::erase_if(m_transcriptSinks, [&update](StreamSink<TranscriptUpdate>& sink) { return !sink.add(update); });
}

void MeetingEngine::start(Call<std::string>& call, const MeetingStartArgs& args)
{
    requireMeetingId(args.meetingId);
    if (m_live)
        throw CoreError(CoreErrorCode::asrSessionBusy, kBusyMessage);
    Database& db = m_context.database();
    const std::optional<StoredMeeting> existing = findMeeting(db, args.meetingId);
    if (existing && existing->meeting.status != MeetingStatus::planned)
        throw CoreError(CoreErrorCode::meetingIdConflict, "会议记录已存在且非草稿，无法覆盖");

    // A started draft takes what the start says: the form it came from was
    // loaded from the draft, so an absent field is one the user emptied.
    Meeting meeting{};
    meeting.id = args.meetingId;
    meeting.title = args.title.value_or(std::string());
    meeting.agenda = args.agenda;
    meeting.participants = args.participants;
    meeting.hotwords = args.hotwords;
    meeting.phraseId = args.phraseId;
    meeting.status = MeetingStatus::recording;
    meeting.source = "live";
    meeting.startedAtMs = m_context.nowMs();
    meeting.endedAtMs.reset();
    meeting.resumeCount = 0;
    writeMeeting(db, meeting);
    try {
        beginLive(meeting, 0, 0);
    } catch (...) {
        // A draft that could not start stays the draft it was.
        if (existing)
            writeMeeting(db, existing->meeting);
        else
            setMeetingStatus(db, meeting.id, MeetingStatus::aborted, meeting.startedAtMs);
        throw;
    }
    call.ok(meeting.id);
    broadcast(meeting.id, MeetingStateStatus::recording, true);
    if (m_live->recordingStopped)
        reportRecordingStopped();
}

void MeetingEngine::beginLive(const Meeting& meeting, std::int64_t positionMs, std::int32_t finalsSoFar)
{
    Database& db = m_context.database();
    auto live = std::make_unique<Live>();
    live->id = meeting.id;
    live->generation = ++m_generation;
    if (settingSwitch(db, shared_settings::recordingEnabled)) {
        try {
            live->recording = std::make_unique<LiveRecording>(m_context.accountFolder(), meeting.id);
            m_context.setRecordingMeetingId(meeting.id);
        } catch (const std::exception& e) {
            // The meeting goes on without its audio; the start reports it.
            live->recordingStopped = errorNumberOf(e);
        }
    }
    // The clock goes on where the recorded audio ends, which a killed
    // process may have taken past its last stored line: every later line
    // then sits at its place in the recording.
    if (live->recording)
        positionMs = std::max(positionMs, static_cast<std::int64_t>(live->recording->sampleCount()) / kSamplesPerMs);
    live->positionMs = positionMs;
    live->lastSpeechMs = positionMs;
    live->clockMs = m_context.nowMs();
    live->audio = recognition::openDefaultAudioSource();
    if (!live->audio)
        live->audio = recognition::openSilence();
    live->soundDriven = live->audio->hasSound();

    recognition::RecogniserStart start;
    if (meeting.hotwords) {
        for (const Hotword& h : *meeting.hotwords)
            start.hotwords.push_back({h.word, h.weight});
    }
    start.positionMs = positionMs;
    start.finalsSoFar = finalsSoFar;
    start.soundDriven = live->soundDriven;
    live->recogniser = std::make_unique<recognition::Recogniser>(std::move(start));
    live->transcribing = readSwitch(db, kCloudFeaturesKey);

    // Silence is what the transcription hears: without it a meeting in full
    // talk would be paused.
    if (live->transcribing && settingSwitch(db, shared_settings::autoPauseEnabled))
        live->autoPauseMs = settingMinutes(db, shared_settings::autoPauseMinutes) * kMinuteMs;
    live->pauseTimeoutMs = settingMinutes(db, shared_settings::pauseTimeoutMinutes) * kMinuteMs;
    live->approachingSent = positionMs >= m_durationLimitMs - kLimitWarningMs;
    m_live = std::move(live);
    scheduleTick();
}

void MeetingEngine::stopLive()
{
    if (!m_live)
        return;
    Scheduler& scheduler = m_context.scheduler();
    scheduler.cancel(m_live->tick);
    scheduler.cancel(m_live->pauseTimeout);
    scheduler.cancel(m_live->autoReconnect);
    scheduler.cancel(m_live->unsavedRetry);
    if (m_live->recording) {
        try {
            m_live->recording->finish();
        } catch (const std::exception&) {
            // The hidden file keeps the audio; the next opening of the
            // account makes it the meeting's recording.
        }
    } else {
        // Resumed without recording: what was recorded before is sealed.
        finishLeftRecording(m_live->id);
    }
    if (m_context.recordingMeetingId() == m_live->id)
        m_context.setRecordingMeetingId({});
    m_live.reset();
}

void MeetingEngine::scheduleTick()
{
    const std::uint64_t generation = m_live->generation;
    m_live->tick = m_context.scheduler().runAfter(kTickMs, [this, generation] { onTick(generation); });
}

void MeetingEngine::onTick(std::uint64_t generation)
{
    if (!m_live || m_live->generation != generation || m_live->paused)
        return;
    m_live->tick = 0;
    try {
        catchUp();
    } catch (const std::exception&) {
        // A failed step is not retried; the next tick goes on from here.
    }
    if (m_live && m_live->generation == generation && !m_live->paused && m_live->tick == 0)
        scheduleTick();
}

void MeetingEngine::catchUp()
{
    if (!m_live || m_live->paused)
        return;
    const std::int64_t now = m_context.nowMs();
    const std::int64_t elapsed = now - m_live->clockMs;
    m_live->clockMs = now;
    if (elapsed > 0)
        advanceBy(elapsed);
}

void MeetingEngine::advanceBy(std::int64_t ms)
{
    const std::uint64_t generation = m_live ? m_live->generation : 0;
    while (ms > 0 && m_live && m_live->generation == generation && !m_live->paused) {
        const std::int64_t stepMs = std::min(ms, kTickMs);
        ms -= stepMs;
        step(stepMs);
    }
}

void MeetingEngine::step(std::int64_t ms)
{
    Live& live = *m_live;
    const std::int64_t from = live.positionMs;
    const std::int64_t to = from + ms;
    live.samples.clear();
    live.audio->read(from, to, live.samples);
    if (live.recording) {
        try {
            if (live.muted)
                std::fill(live.samples.begin(), live.samples.end(), std::int16_t{0});
            if (live.recording->record(live.samples))
                recordingWentOn();
        } catch (const std::exception& e) {
            // What was recorded stays and becomes the recording at the end;
            // the meeting and its transcript go on, and so does the audio
            // once it can be written again.
            live.recordingStopped = errorNumberOf(e);
            live.recordingWentOn = false;
            reportRecordingStopped();
        }
    }
    const std::span<const std::int16_t> heard =
        live.soundDriven ? std::span<const std::int16_t>(live.samples) : std::span<const std::int16_t>();
    const std::vector<recognition::RecognitionEvent> events =
        live.transcribing ? live.recogniser->advanceTo(to, heard) : std::vector<recognition::RecognitionEvent>();
    live.positionMs = to;
    emit(take(events));

    if (m_disconnectAtMs && to >= *m_disconnectAtMs) {
        m_disconnectAtMs.reset();
        if (!live.disconnected)
            disconnect();
    }
    if (m_persistFailedAtMs && to >= *m_persistFailedAtMs) {
        m_persistFailedAtMs.reset();
        broadcast(live.id, MeetingStateStatus::recording, true, std::nullopt, true);
    }
    if (!live.approachingSent && to >= m_durationLimitMs - kLimitWarningMs) {
        live.approachingSent = true;
        broadcast(live.id, MeetingStateStatus::durationLimitApproaching, !live.disconnected);
    }
    if (to >= m_durationLimitMs) {
        // Told once; the end is tried again at every step until it is stored.
        if (!std::exchange(live.limitReachedSent, true))
            broadcast(live.id, MeetingStateStatus::durationLimitReached, !live.disconnected);
        autoEnd(std::nullopt, true);
        return;
    }
    if (live.autoPauseMs > 0 && to - live.lastSpeechMs >= live.autoPauseMs)
        pauseLive(std::string(kAutoPaused), nullptr);
}

std::vector<TranscriptUpdate> MeetingEngine::take(const std::vector<recognition::RecognitionEvent>& events)
{
    std::vector<TranscriptUpdate> updates;
    Live& live = *m_live;
    for (const recognition::RecognitionEvent& event : events) {
        if (live.finals.count(event.segmentId))
            continue;
        live.lastSpeechMs = live.positionMs;
        const TranscriptUpdate update{event.isFinal ? TranscriptKind::final_ : TranscriptKind::draft, event.segmentId,
                                      event.speakerId, event.text, event.startMs, event.endMs};
        if (!event.isFinal) {
            if (!live.muted && !live.disconnected)
                updates.push_back(update);
            continue;
        }
        live.finals.insert(event.segmentId);
        if (!live.endStored) {
            live.unsaved.push_back(segmentOf(event));
            storeUnsaved();
        }
        updates.push_back(update);
    }
    reviseSpeakers(updates);
    return updates;
}

// A voice told apart takes its earlier lines along: they are stored with
// its id and sent again as finals of their segments, which the client
// puts in place of the ones it shows.
void MeetingEngine::reviseSpeakers(std::vector<TranscriptUpdate>& updates)
{
    Live& live = *m_live;
    for (const recognition::SpeakerRevision& revision : live.recogniser->takeRevisions()) {
        for (const std::string& segmentId : revision.segmentIds) {
            const auto waiting =
                std::find_if(live.unsaved.begin(), live.unsaved.end(),
                             [&](const TranscriptSegment& s) { return s.segmentId == segmentId && s.speakerId < 0; });
            if (waiting != live.unsaved.end()) {
                // Stored with its speaker once there is room.
                waiting->speakerId = revision.speakerId;
                updates.push_back({TranscriptKind::final_, waiting->segmentId, waiting->speakerId, waiting->text,
                                   waiting->startMs, waiting->endMs});
                continue;
            }
            std::optional<TranscriptSegment> revised;
            try {
                revised = reviseSegmentSpeaker(m_context.database(), live.id, segmentId, revision.speakerId);
            } catch (const std::exception&) {
                reportPersistFailed();
                continue;
            }
            if (revised) {
                updates.push_back({TranscriptKind::final_, revised->segmentId, revised->speakerId, revised->text,
                                   revised->startMs, revised->endMs});
            }
        }
    }
}

TranscriptSegment MeetingEngine::segmentOf(const recognition::RecognitionEvent& event) const
{
    return {event.segmentId, m_live->id,  event.speakerId,       event.text,
            event.startMs,   event.endMs, SegmentSource::final_, m_context.nowMs()};
}

std::vector<TranscriptSegment> MeetingEngine::finalsAnEndCuts() const
{
    std::vector<TranscriptSegment> cut;
    const Live& live = *m_live;
    if (live.paused || !live.transcribing)
        return cut;
    for (const recognition::RecognitionEvent& event : live.recogniser->flushPreview()) {
        if (event.isFinal && !live.finals.count(event.segmentId))
            cut.push_back(segmentOf(event));
    }
    return cut;
}

std::vector<TranscriptUpdate> MeetingEngine::flushLive()
{
    if (!m_live->transcribing)
        return {};
    return take(m_live->recogniser->flush());
}

void MeetingEngine::reportPersistFailed()
{
    if (!m_live || m_live->persistFailedSent)
        return;
    m_live->persistFailedSent = true;
    broadcast(m_live->id, MeetingStateStatus::recording, true, std::nullopt, true);
}

void MeetingEngine::recordingWentOn()
{
    Live& live = *m_live;
    live.recordingStopped.reset();
    live.recordingWentOn = true;
    // Lines that waited for the same space are stored at once, so that one
    // notice says both.
    storeUnsaved();
    tellStorage();
}

void MeetingEngine::reportRecordingStopped()
{
    if (m_live && m_live->recordingStopped)
        tellStorage();
}

bool MeetingEngine::storeUnsaved()
{
    Live& live = *m_live;
    if (live.unsaved.empty())
        return true;
    try {
        Database& db = m_context.database();
        Transaction transaction(db);
        for (const TranscriptSegment& segment : live.unsaved)
            insertFinalSegment(db, segment);
        setMeetingPosition(db, live.id, live.positionMs);
        transaction.commit();
    } catch (const std::exception& e) {
        keepUnsaved(e);
        return false;
    }
    live.unsaved.clear();
    m_context.scheduler().cancel(live.unsavedRetry);
    live.unsavedRetry = 0;
    tellStorage();
    return true;
}

void MeetingEngine::keepUnsaved(const std::exception& failure)
{
    Live& live = *m_live;
    live.unsavedFailure = storageFailureOf(failure);
    tellStorage();
    if (live.unsavedRetry != 0)
        return;
    const std::uint64_t generation = live.generation;
    live.unsavedRetry = m_context.scheduler().runAfter(kUnsavedRetryMs, [this, generation] {
        if (!m_live || m_live->generation != generation)
            return;
        m_live->unsavedRetry = 0;
        storeUnsaved();
    });
}

const char* MeetingEngine::storageNotice() const
{
    const Live& live = *m_live;
    const bool waiting = !live.unsaved.empty();
    const bool diskFull = live.unsavedFailure == StorageFailure::diskFull;
    if (live.recordingStopped) {
        const StoppedRecordingNotices& notices = stoppedRecordingNotices(*live.recordingStopped);
        if (waiting)
            return diskFull ? notices.linesWaitDiskFull : notices.linesWait;
        if (live.unsavedTold)
            return notices.linesSaved;
        return live.transcribing && !live.paused ? notices.transcriptGoesOn : notices.alone;
    }
    if (waiting)
        return diskFull ? user_texts::linesWaitDiskFull : user_texts::linesWaitUnwritable;
    if (live.recordingWentOn)
        return live.unsavedTold ? user_texts::recordingGoesOnLinesSaved : user_texts::recordingGoesOn;
    if (live.unsavedTold)
        return user_texts::linesSaved;
    return nullptr;
}

void MeetingEngine::tellStorage()
{
    if (!m_live)
        return;
    Live& live = *m_live;
    const char* notice = storageNotice();
    if (!notice || notice == live.toldNotice)
        return;
    live.toldNotice = notice;
    live.persistFailedSent = true;
    if (!live.unsaved.empty())
        live.unsavedTold = true;
    // Only the recording's own failure is told as a failure to store it.
    broadcast(live.id, live.paused ? MeetingStateStatus::paused : MeetingStateStatus::recording,
              !live.paused && !live.disconnected, std::string(notice), live.recordingStopped.has_value());
}

void MeetingEngine::finishLeftRecording(const std::string& meetingId) noexcept
{
    try {
        LiveRecording::finishLeftover(m_context.accountFolder(), meetingId);
    } catch (const std::exception&) {
        // Kept for the next opening of the account.
    }
}

void MeetingEngine::settleLeftRecordings() noexcept
{
    try {
        const std::string account = m_context.accountFolder();
        Database& db = m_context.database();
        for (const std::string& id : LiveRecording::meetingsWithLeftovers(account)) {
            if (id == liveMeetingId())
                continue;
            const std::optional<StoredMeeting> stored = findMeeting(db, id);
            if (!stored)
                LiveRecording::removeLeftovers(account, id);
            else if (stored->meeting.status != MeetingStatus::recording
                     && stored->meeting.status != MeetingStatus::paused)
                finishLeftRecording(id);
        }
    } catch (const std::exception&) {
        // Tried again at the next opening.
    }
}

void MeetingEngine::pause(Call<void>& call, const std::string& meetingId)
{
    requireMeetingId(meetingId);
    if (!m_live || m_live->id != meetingId)
        throw CoreError(CoreErrorCode::badRequest, kNotLive);
    if (m_live->paused)
        throw CoreError(CoreErrorCode::badRequest, "会议已暂停");
    catchUp();
    if (!m_live || m_live->paused)
        return call.ok();
    pauseLive(std::nullopt, &call);
}

void MeetingEngine::pauseLive(std::optional<std::string> message, Call<void>* call)
{
    Live& live = *m_live;
    Database& db = m_context.database();
    setMeetingStatus(db, live.id, MeetingStatus::paused, std::nullopt);
    if (call)
        call->ok();
    m_context.scheduler().cancel(live.tick);
    live.tick = 0;
    const std::vector<TranscriptUpdate> last = flushLive();
    closeGap();
    live.paused = true;
    try {
        setMeetingPosition(db, live.id, live.positionMs);
    } catch (const std::exception&) {
        reportPersistFailed();
    }
    // A process killed while the meeting is paused keeps all of its audio.
    if (live.recording && !live.recording->stopped()) {
        try {
            live.recording->pause();
        } catch (const std::exception& e) {
            live.recordingStopped = errorNumberOf(e);
            reportRecordingStopped();
        }
    }
    emit(last);
    armPauseTimeout(live.pauseTimeoutMs);
    broadcast(live.id, MeetingStateStatus::paused, false, std::move(message));
    // Nothing is transcribed while the meeting is paused.
    tellStorage();
}

void MeetingEngine::armPauseTimeout(std::int64_t afterMs)
{
    const std::uint64_t generation = m_live->generation;
    m_live->pauseTimeout = m_context.scheduler().runAfter(afterMs, [this, generation] {
        if (!m_live || m_live->generation != generation || !m_live->paused)
            return;
        m_live->pauseTimeout = 0;
        autoEnd(std::string(kPauseTimedOut), false);
    });
}

void MeetingEngine::resume(Call<void>& call, const std::string& meetingId)
{
    requireMeetingId(meetingId);
    Database& db = m_context.database();
    if (m_live) {
        if (m_live->id != meetingId)
            throw CoreError(CoreErrorCode::asrSessionBusy, kBusyMessage);
        if (!m_live->paused)
            throw CoreError(CoreErrorCode::badRequest, user_texts::meetingAlreadyRunning);
        setMeetingStatus(db, meetingId, MeetingStatus::recording, std::nullopt);
        call.ok();
        Live& live = *m_live;
        m_context.scheduler().cancel(live.pauseTimeout);
        live.pauseTimeout = 0;
        live.autoEndFailureTold = nullptr;
        live.paused = false;
        // What the microphone heard during the pause is not the meeting's.
        live.audio->discardPending();
        live.clockMs = m_context.nowMs();
        live.lastSpeechMs = live.positionMs;
        // Going on with the meeting opens the microphone again: the client
        // shows it open after a resume, and a meeting that was auto-paused
        // because it was muted would otherwise stay silent.
        live.muted = false;
        live.recogniser->setMuted(false);
        scheduleTick();
        broadcast(meetingId, MeetingStateStatus::recording, true);
        tellStorage();
        return;
    }
    const std::optional<StoredMeeting> stored = findMeeting(db, meetingId);
    if (!stored)
        throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
    if (stored->meeting.status != MeetingStatus::recording && stored->meeting.status != MeetingStatus::paused)
        throw CoreError(CoreErrorCode::badRequest, user_texts::meetingAlreadyEnded);
    // Left unfinished by a process that is gone: go on where it stopped.
    inTransaction(db, [&] {
        countMeetingResume(db, meetingId);
        setMeetingStatus(db, meetingId, MeetingStatus::recording, std::nullopt);
    });
    beginLive(stored->meeting, stored->positionMs,
              static_cast<std::int32_t>(finalSegmentCountOf(db, meetingId)));
    for (const TranscriptSegment& segment : finalSegmentsOf(db, meetingId))
        m_live->finals.insert(segment.segmentId);
    try {
        setMeetingPosition(db, meetingId, m_live->positionMs);
    } catch (const std::exception&) {
        // Stored with the next line.
    }
    call.ok();
    broadcast(meetingId, MeetingStateStatus::recording, true);
    if (m_live->recordingStopped)
        reportRecordingStopped();
}

void MeetingEngine::end(Call<void>& call, const std::string& meetingId)
{
    requireMeetingId(meetingId);
    if (m_live && m_live->id == meetingId) {
        catchUp();
        if (m_live && m_live->id == meetingId)
            return endLive(MeetingStatus::ended, std::nullopt, &call);
        return call.ok();
    }
    Database& db = m_context.database();
    const std::optional<StoredMeeting> stored = findMeeting(db, meetingId);
    if (!stored)
        throw CoreError(CoreErrorCode::badRequest, kNoSuchMeetingMessage);
    if (stored->meeting.status != MeetingStatus::recording && stored->meeting.status != MeetingStatus::paused)
        throw CoreError(CoreErrorCode::badRequest, "会议不在进行中，无法结束");
    setMeetingStatus(db, meetingId, MeetingStatus::ended, stored->meeting.startedAtMs + stored->positionMs);
    call.ok();
    finishLeftRecording(meetingId);
    if (!handOverEnd(meetingId, std::nullopt))
        broadcast(meetingId, MeetingStateStatus::ended, false);
}

void MeetingEngine::endLive(MeetingStatus status, std::optional<std::string> message, Call<void>* call)
{
    Live& live = *m_live;
    const std::string id = live.id;
    Database& db = m_context.database();
    const bool aborted = status == MeetingStatus::aborted;
    // The sentence being spoken is cut only by an end the database took,
    // and is stored with it: a refused end leaves the recognition as it
    // was, and the sentence goes on to be stored whole.
    const std::vector<TranscriptSegment> cut = finalsAnEndCuts();
    try {
        inTransaction(db, [&] {
            for (const TranscriptSegment& segment : live.unsaved)
                insertFinalSegment(db, segment);
            for (const TranscriptSegment& segment : cut)
                insertFinalSegment(db, segment);
            setMeetingPosition(db, id, live.positionMs);
            setMeetingStatus(db, id, status, m_context.nowMs());
        });
    } catch (const std::exception& e) {
        // The meeting stays live with every line it showed, and the user
        // can end it again once there is room for them.
        if (!live.unsaved.empty())
            keepUnsaved(e);
        throw;
    }
    live.unsaved.clear();
    live.endStored = true;
    const std::vector<TranscriptUpdate> last = live.paused ? std::vector<TranscriptUpdate>() : flushLive();
    closeGap();
    if (aborted) {
        // Every final the meeting holds is shown, the one cut short too.
        emit(last);
        stopLive();
        if (call)
            call->ok();
    } else {
        if (call)
            call->ok();
        emit(last);
        stopLive();
    }
    m_context.checkpointDatabase();
    if (!aborted && handOverEnd(id, message))
        return;
    broadcast(id, aborted ? MeetingStateStatus::aborted : MeetingStateStatus::ended, false, std::move(message));
}

void MeetingEngine::announceEnded(const std::string& meetingId)
{
    if (!handOverEnd(meetingId, std::nullopt))
        broadcast(meetingId, MeetingStateStatus::ended, false);
}

bool MeetingEngine::handOverEnd(const std::string& meetingId, const std::optional<std::string>& message)
{
    if (!m_endedHook)
        return false;
    try {
        return m_endedHook(meetingId, message);
    } catch (const std::exception&) {
        // No note then; the meeting has ended all the same.
        return false;
    }
}

void MeetingEngine::autoEnd(std::optional<std::string> message, bool afterDurationLimit)
{
    try {
        endLive(MeetingStatus::ended, std::move(message), nullptr);
    } catch (const std::exception& e) {
        if (!m_live)
            return;
        Live& live = *m_live;
        if (afterDurationLimit) {
            // Recording goes on; the user is told once to end it by hand.
            if (live.autoEndFailureTold != user_texts::autoEndFailedAtLimit) {
                live.autoEndFailureTold = user_texts::autoEndFailedAtLimit;
                broadcast(live.id, MeetingStateStatus::recording, false, std::string(user_texts::autoEndFailedAtLimit));
            }
            return;
        }
        // The meeting stays paused, and ends by itself once the database
        // takes the end; the user is told once for each reason.
        const char* failed = storageFailureOf(e) == StorageFailure::diskFull
                                 ? user_texts::autoEndFailedAfterPauseDiskFull
                                 : user_texts::autoEndFailedAfterPause;
        if (live.autoEndFailureTold != failed) {
            live.autoEndFailureTold = failed;
            broadcast(live.id, MeetingStateStatus::paused, false, std::string(failed));
        }
        armPauseTimeout(kUnsavedRetryMs);
    }
}

void MeetingEngine::abort(Call<void>& call, const std::string& meetingId)
{
    requireMeetingId(meetingId);
    if (m_live && m_live->id == meetingId)
        return endLive(MeetingStatus::aborted, std::nullopt, &call);
    Database& db = m_context.database();
    const std::optional<StoredMeeting> stored = findMeeting(db, meetingId);
    // A start cancelled before it reached the core left nothing to mark, or
    // left the draft it would have started, which stays a draft.
    if (!stored || stored->meeting.status == MeetingStatus::planned)
        return call.ok();
    switch (stored->meeting.status) {
    case MeetingStatus::recording:
    case MeetingStatus::paused:
        setMeetingStatus(db, meetingId, MeetingStatus::aborted,
                         stored->meeting.endedAtMs.value_or(stored->meeting.startedAtMs + stored->positionMs));
        break;
    case MeetingStatus::aborted:
        break;
    default:
        throw CoreError(CoreErrorCode::badRequest, "会议已结束，无法标记为中止");
    }
    call.ok();
    finishLeftRecording(meetingId);
    broadcast(meetingId, MeetingStateStatus::aborted, false);
}

void MeetingEngine::reconnect(Call<void>& call, const std::string& meetingId)
{
    requireMeetingId(meetingId);
    if (!m_live || m_live->id != meetingId)
        throw CoreError(CoreErrorCode::badRequest, kNotLive);
    call.ok();
    if (m_live->disconnected && !m_live->paused)
        reconnectLive();
}

bool MeetingEngine::setMuted(bool muted)
{
    if (!m_live)
        return false;
    Live& live = *m_live;
    if (live.muted == muted)
        return true;
    if (!live.paused) {
        catchUp();
        if (!m_live)
            return false;
        if (muted)
            emit(flushLive());
    }
    live.muted = muted;
    live.lastSpeechMs = live.positionMs;
    live.recogniser->setMuted(live.muted || live.disconnected);
    return true;
}

void MeetingEngine::disconnect()
{
    Live& live = *m_live;
    emit(flushLive());
    live.disconnected = true;
    live.gapStartMs = live.positionMs;
    live.recogniser->setMuted(true);
    const std::uint64_t generation = live.generation;
    live.autoReconnect = m_context.scheduler().runAfter(kAutoReconnectMs, [this, generation] {
        if (m_live && m_live->generation == generation && m_live->disconnected && !m_live->paused) {
            catchUp();
            if (m_live && m_live->generation == generation && m_live->disconnected)
                reconnectLive();
        }
    });
    broadcast(live.id, MeetingStateStatus::recording, false, std::string(kLinkDropped));
}

void MeetingEngine::closeGap()
{
    Live& live = *m_live;
    if (!live.disconnected)
        return;
    live.disconnected = false;
    m_context.scheduler().cancel(live.autoReconnect);
    live.autoReconnect = 0;
    live.recogniser->setMuted(live.muted);
    try {
        insertNetworkGap(m_context.database(), {live.id, live.gapStartMs, live.positionMs});
    } catch (const std::exception&) {
        reportPersistFailed();
    }
}

void MeetingEngine::reconnectLive()
{
    catchUp();
    if (!m_live || !m_live->disconnected)
        return;
    closeGap();
    broadcast(m_live->id, MeetingStateStatus::recording, true);
}

void MeetingEngine::cleanupOtherOrphans(const std::string& keepMeetingId)
{
    Database& db = m_context.database();
    const std::string live = liveMeetingId();
    for (const std::string& id : unfinishedMeetingIds(db)) {
        if (id == keepMeetingId || id == live)
            continue;
        const std::optional<StoredMeeting> stored = findMeeting(db, id);
        if (stored) {
            setMeetingStatus(db, id, MeetingStatus::aborted, stored->meeting.startedAtMs + stored->positionMs);
            finishLeftRecording(id);
        }
    }
}

void MeetingEngine::setDurationLimitMs(std::int64_t limitMs)
{
    m_durationLimitMs = limitMs > 0 ? limitMs : kDefaultDurationLimitMs;
}

std::int64_t MeetingEngine::burst(std::int64_t meetingMs)
{
    if (!m_live || m_live->paused)
        return -1;
    const std::size_t before = m_live->finals.size();
    const std::string id = m_live->id;
    advanceBy(meetingMs);
    if (!m_live || m_live->id != id)
        return -1;
    return static_cast<std::int64_t>(m_live->finals.size() - before);
}

} // namespace cfcore
