#include "import/import_area.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "common/file_ops.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "hotwords/hotword_extraction.h"
#include "hotwords/user_hotwords.h"
#include "import/import_file.h"
#include "import/media_decoder.h"
#include "import/sidecar_transcript.h"
#include "import/voice_stretches.h"
#include "settings/settings_store.h"
#include "store/material_store.h"
#include "store/meeting_store.h"
#include "store/transcript_store.h"
#include "text/note_text.h"

namespace cfcore {

namespace {

constexpr char kInterruptedMessage[] = "导入在应用退出时中断，请重新导入";
constexpr char kNoVoiceMessage[] = "未检测到语音";
constexpr char kAccountSwitchedMessage[] = "账号已切换，导入已中止";
constexpr std::size_t kRecentMeetingsForHotwords = 10;
constexpr std::size_t kRecentTranscriptsForHotwords = 5;
constexpr std::size_t kMaxHotwordSourceBytes = 256 * 1024;

} // namespace

struct ImportArea::Job {
    std::string meetingId;
    std::string accountFolder;
    std::int64_t startedAtMs = 0;
    ImportFile file;
    // The name the uploaded object is stored under.
    std::string objectName;
    std::vector<SidecarFile> sidecarFiles;
    StreamSink<ImportProgress> sink;
    double speedFactor = 1.0;

    // Filled by the job's thread.
    std::vector<SidecarLine> sidecar;
    std::vector<VoicedStretch> stretches;
    std::int64_t durationMs = 0;
    std::string failure;
};

namespace {

// The title of an import the user gave none: the file's name without its
// extension, else "导入的录音" and the day. The note may later give it a
// better one from what was said.
std::string untitledImportTitle(const std::string& typedPath, std::int64_t startedAtMs)
{
    // As long as a title may be.
    constexpr std::size_t kTitleCodePoints = 50;
    std::string name = baseNameOf(typedPath);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    if (const std::optional<std::u32string> decoded = decodeUtf8(name)) {
        const std::u32string_view trimmed = trimBlank(*decoded);
        if (!trimmed.empty())
            return encodeUtf8(trimBlank(trimmed.substr(0, kTitleCodePoints)));
    }
    const std::time_t seconds = static_cast<std::time_t>(startedAtMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return std::string("导入的录音 ") + day;
}

// The stored object's name with the checksum an upload would be checked by.
std::string objectKeyOf(const std::string& objectName, const std::string& sha256)
{
    return "imports/" + objectName + "#sha256=" + sha256;
}

} // namespace

ImportArea::ImportArea(CoreContext& context, MeetingEngine& engine)
    : m_context(context)
    , m_engine(engine)
{
    m_context.addAfterDatabaseOpened([this] { abortInterruptedImports(); });
}

void ImportArea::importAudioUpload(Call<std::string> call, ImportAudioUploadArgs args)
{
    m_context.answerAfterWork("importAudioUpload", SimulatedWork::start, std::move(call),
                    [this, args = std::move(args)](Call<std::string>& c) mutable { start(c, args); });
}

void ImportArea::start(Call<std::string>& call, ImportAudioUploadArgs& args)
{
    Database& db = m_context.database();
    if (!readSwitch(db, kCloudFeaturesKey))
        throw CoreError(CoreErrorCode::cloudDisabled, "云端功能已停用，可在「设置 → 云端功能」开启后使用");
    // The id becomes part of stored names; nothing else is let through.
    requireMeetingId(args.meetingId);
    requireMeetingFormWithinLimits(args.title, args.agenda, args.participants);
    requireMaterialsWithinLimits(args.materials);
    ImportFile file = validateImportFile(args.filePath);
    if (findMeeting(db, args.meetingId))
        throw CoreError(CoreErrorCode::meetingIdConflict, "会议记录已存在，无法重复导入");

    auto job = std::make_shared<Job>();
    job->meetingId = args.meetingId;
    job->accountFolder = m_context.accountFolder();
    job->startedAtMs = m_context.nowMs();
    job->file = std::move(file);
    // The uploaded object is named by an id of its own, never by the user's file name.
    job->objectName = newUuidV4() + "." + job->file.extension;
    // Only looked at here, so that sidecars none of which can be read are
    // refused before anything is stored; reading and decoding tens of
    // megabytes is the job's, off the worker.
    job->sidecarFiles = findSidecarFiles(args.filePath);
    job->sink = args.sink;
    job->speedFactor = m_context.scheduler().speedFactor();

    Meeting meeting{};
    meeting.id = args.meetingId;
    meeting.title = args.title;
    // A failed import keeps this title; a transcribed one's note may give
    // it a better one from what was said. The file's name is no title the
    // AI generated.
    const std::optional<std::u32string> typedTitle = decodeUtf8(args.title);
    const bool untitled = !typedTitle || trimBlank(*typedTitle).empty();
    if (untitled)
        meeting.title = untitledImportTitle(args.filePath, job->startedAtMs);
    if (!args.agenda.empty())
        meeting.agenda = args.agenda;
    if (!args.participants.empty())
        meeting.participants = args.participants;
    meeting.status = MeetingStatus::importing;
    meeting.source = "imported";
    meeting.startedAtMs = job->startedAtMs;
    const MaterialPersistSummary materials = inTransaction(db, [&] {
        writeMeeting(db, meeting);
        if (untitled)
            markPlaceholderTitle(db, meeting.id);
        return insertMaterials(db, meeting.id, args.materials, m_context.nowMs());
    });

    m_running.insert(job->meetingId);
    m_busyFolders.insert(job->accountFolder);
    call.ok(job->meetingId);
    if (materials.duplicateCount > 0)
        job->sink.add(ImportProgress{ImportProgress::MaterialsDedupSkipped{materials.duplicateCount}});
    m_engine.broadcastState(job->meetingId, MeetingStateStatus::importing);
    std::thread([this, job] { run(job); }).detach();
}

void ImportArea::run(const std::shared_ptr<Job>& job)
{
    try {
        // First, so that a sidecar that cannot be used fails the import at once.
        job->sidecar = readSidecarTranscript(job->sidecarFiles);
        // Opened once: what is uploaded is what is transcribed, even when the
        // user moves or deletes the file meanwhile, as a service that holds
        // the upload would have it.
        const UniqueFd media = openForReading(job->file.path);
        UploadPacing pacing;
        pacing.speedFactor = job->speedFactor;
        const std::string sha256 =
            pacedUpload(media.get(), job->file, pacing, [&job](std::uint64_t uploaded, std::uint64_t total) {
                job->sink.add(ImportProgress{ImportProgress::Uploading{uploaded, total}});
            });
        job->sink.add(ImportProgress{ImportProgress::UploadCompleted{objectKeyOf(job->objectName, sha256)}});
        job->sink.add(ImportProgress{ImportProgress::Transcribing{}});
        // Decoded from the user's own file: a copy would lie on disk in the
        // clear while the import runs, and after a crash until the next start.
        // Its open descriptor names it wherever it now lies.
        VoiceScan scan = scanVoice("/proc/self/fd/" + std::to_string(media.get()));
        job->durationMs = scan.durationMs;
        job->stretches = std::move(scan.stretches);
    } catch (const MediaDecodeError& e) {
        job->failure = e.what();
    } catch (const CoreError& e) {
        job->failure = e.what();
    } catch (const FileError& e) {
        job->failure = std::string("文件上传失败：") + e.what();
    } catch (const std::exception& e) {
        job->failure = std::string("导入失败：") + e.what();
    }
    runOnWorker([this, job] { finish(job); });
}

void ImportArea::finish(const std::shared_ptr<Job>& job)
{
    m_running.erase(job->meetingId);
    m_busyFolders.erase(m_busyFolders.find(job->accountFolder));
    if (m_context.accountFolder() != job->accountFolder) {
        // The row stays in the other account, where the next open marks it interrupted.
        job->sink.add(ImportProgress{ImportProgress::Failed{job->meetingId, kAccountSwitchedMessage}});
        job->sink.end();
        return;
    }
    if (job->failure.empty() && job->stretches.empty())
        job->failure = kNoVoiceMessage;
    if (!job->failure.empty())
        return fail(*job, job->failure);
    try {
        Database& db = m_context.database();
        const std::vector<ImportedSegmentText> texts = segmentTexts(job->stretches, job->sidecar);
        const std::int64_t now = m_context.nowMs();
        // The names the transcript gave its speakers, as if the user had labelled them.
        std::map<std::int32_t, std::string> labels;
        for (const ImportedSegmentText& text : texts) {
            if (text.speakerName)
                labels.emplace(text.speakerId, *text.speakerName);
        }
        inTransaction(db, [&] {
            if (!findMeeting(db, job->meetingId))
                throw CoreError(CoreErrorCode::badRequest, "会议已删除，导入已中止");
            for (std::size_t i = 0; i < job->stretches.size(); ++i) {
                const VoicedStretch& stretch = job->stretches[i];
                // A stretch whose text is longer than a segment may be becomes
                // several segments sharing its time, in order.
                const std::vector<std::string> pieces = splitToSegmentLimit(texts[i].text);
                const std::int64_t span = stretch.endMs - stretch.startMs;
                const auto count = static_cast<std::int64_t>(pieces.size());
                for (std::int64_t p = 0; p < count; ++p) {
                    insertFinalSegment(
                        db, TranscriptSegment{newUuidV4(), job->meetingId, texts[i].speakerId,
                                              pieces[static_cast<std::size_t>(p)], stretch.startMs + span * p / count,
                                              stretch.startMs + span * (p + 1) / count, SegmentSource::final_, now});
                }
            }
            for (const auto& [speakerId, label] : labels)
                setSpeakerLabel(db, job->meetingId, speakerId, label);
            setMeetingPosition(db, job->meetingId, job->durationMs);
            setMeetingStatus(db, job->meetingId, MeetingStatus::ended, job->startedAtMs + job->durationMs);
        });
    } catch (const std::exception& e) {
        return fail(*job, failureText("转写结果保存失败：", e));
    }
    job->sink.add(ImportProgress{ImportProgress::Completed{job->meetingId}});
    job->sink.end();
    m_context.checkpointDatabase();
    m_engine.announceEnded(job->meetingId);
}

void ImportArea::fail(Job& job, const std::string& message)
{
    try {
        Database& db = m_context.database();
        if (findMeeting(db, job.meetingId))
            markImportFailed(db, job.meetingId, message, m_context.nowMs());
    } catch (const std::exception&) {
        // The failure is reported all the same; the next open marks the row.
    }
    job.sink.add(ImportProgress{ImportProgress::Failed{job.meetingId, message}});
    job.sink.end();
    m_engine.broadcastState(job.meetingId, MeetingStateStatus::aborted, message);
}

void ImportArea::abortInterruptedImports()
{
    try {
        Database& db = m_context.database();
        const std::int64_t now = m_context.nowMs();
        for (const Meeting& meeting : listStoredMeetings(db)) {
            if (meeting.status != MeetingStatus::importing || m_running.count(meeting.id))
                continue;
            markImportFailed(db, meeting.id, kInterruptedMessage, now);
        }
        // The screens that show a failed import say why in every run, not
        // only in the one that heard it fail.
        for (const ImportFailure& failure : storedImportFailures(db))
            m_engine.broadcastStateOrKeep(failure.meetingId, MeetingStateStatus::aborted, failure.reason);
    } catch (const std::exception&) {
        // Left for the next open; the account opens all the same.
    }
    removeLeftCopies();
}

void ImportArea::removeLeftCopies() noexcept
{
    const std::string account = m_context.accountFolder();
    if (account.empty() || m_busyFolders.count(account))
        return;
    // Earlier versions kept a copy of the media here while importing; only
    // such copies live here, each named by an id of its own.
    std::error_code error;
    for (std::filesystem::directory_iterator it(account + "/imports", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored))
            std::filesystem::remove(it->path(), ignored);
    }
}

void ImportArea::buildImportHotwords(Call<std::vector<Hotword>> call, BuildImportHotwordsArgs)
{
    m_context.answerAfterWork("buildImportHotwords", SimulatedWork::read, std::move(call),
                    [this](Call<std::vector<Hotword>>& c) {
                        const Database& db = m_context.database();
                        std::vector<Meeting> recent;
                        for (Meeting& meeting : listStoredMeetings(db)) {
                            if (recent.size() == kRecentMeetingsForHotwords)
                                break;
                            if (meeting.status == MeetingStatus::ended || meeting.status == MeetingStatus::archived)
                                recent.push_back(std::move(meeting));
                        }
                        // Terms the recent meetings were recognised with, by how many used them.
                        std::map<std::string, int> uses;
                        std::vector<std::string> order;
                        std::string text;
                        for (std::size_t i = 0; i < recent.size(); ++i) {
                            const Meeting& meeting = recent[i];
                            for (const Hotword& hotword : meeting.hotwords.value_or(std::vector<Hotword>())) {
                                if (uses[hotword.word]++ == 0)
                                    order.push_back(hotword.word);
                            }
                            text += meeting.title + "\n" + meeting.agenda.value_or(std::string()) + "\n";
                            if (i >= kRecentTranscriptsForHotwords)
                                continue;
                            for (const TranscriptSegment& segment : finalSegmentsOf(db, meeting.id)) {
                                if (text.size() >= kMaxHotwordSourceBytes)
                                    break;
                                text += segment.text + "\n";
                            }
                        }
                        std::stable_sort(order.begin(), order.end(),
                                         [&uses](const std::string& a, const std::string& b) { return uses[a] > uses[b]; });
                        std::vector<Hotword> result;
                        const auto add = [&result](const std::string& word, std::int32_t weight) {
                            if (result.size() >= kMaxExtractedHotwords)
                                return;
                            if (std::none_of(result.begin(), result.end(),
                                             [&word](const Hotword& h) { return h.word == word; }))
                                result.push_back({word, weight});
                        };
                        for (const std::string& word : userHotwords(db))
                            add(word, kUserHotwordWeight);
                        for (const std::string& word : order)
                            add(word, std::min(5, 2 + uses[word] - 1));
                        for (const Hotword& hotword : extractHotwords(text))
                            add(hotword.word, hotword.weight);
                        c.ok(result);
                    });
}

} // namespace cfcore
