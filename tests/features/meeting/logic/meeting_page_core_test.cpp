// The meeting page's logic on the real stand-in core at a speed factor:
// a meeting started from a form with the core's hotwords and phrase table,
// paused, resumed and ended; one held with the cloud features off; a start
// cancelled while the core starts it; the forced end after three
// failed ends; and a disk that fills up while the meeting records, for its
// audio and for its lines.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/config/config_service.h"
#include "core/logging/cf_logger.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/transcript/transcript_controller.h"
#include "features/meeting/logic/fake_meeting_page_host.h"
#include "features/meeting/logic/meeting_page_controller.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "features/speakers/logic/speakers_controller.h"
#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;
using testing::ElementsAre;

const QString kUser = QStringLiteral("8a1f2b3c-4d5e-4f60-8a9b-0c1d2e3f4a5b");

// Turns a UTF-8 literal into a QString; used for every Chinese title, message and log prefix
// below.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Builds an immutable form from the title, a fixed agenda, the given participants and no
// materials. The last field is left empty.
std::shared_ptr<const PreMeetingForm> formOf(const char* title, QList<Participant> participants = {})
{
    return std::make_shared<const PreMeetingForm>(
        PreMeetingForm{u(title), u("讨论第三季度的路线图、预算安排和招聘计划"),
                       std::make_shared<const QList<Participant>>(std::move(participants)),
                       std::make_shared<const QList<PreMeetingMaterialInput>>(), std::nullopt});
}

class MeetingPageCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(test::sharedStandInCore(kUser).api));
        ASSERT_TRUE(test::setCoreSpeedFactor(50));
        CfLoggerTestOverrides hooks;
        // Every console record is kept in lines for startsALine and then handed to onLog, if set,
        // while the logging call is still running.
        hooks.console = [this](const CfConsoleRecord& record) {
            lines.push_back(record.message);
            if (onLog)
                onLog(record);
        };
        // Answers CF_LOG_FILE with an empty QString and leaves every other variable unset.
        hooks.environment = [](const char* name) -> std::optional<QString> {
            if (std::string_view(name) == "CF_LOG_FILE")
                return QString();
            return std::nullopt;
        };
        cfResetLogger(hooks);
        meeting = container.controller(meetingControllerProvider);
        transcript = container.controller(transcriptControllerProvider);
        service = container.read(meetingServiceProvider);
        // Live transcription runs with the cloud features on.
        runTask(container.read(apiPortProvider)->setCloudFeaturesEnabled(true));
    }

    void TearDown() override
    {
        // The write failure and the full disk are lifted first, so the sweep below can write to
        // the core even after a failed test.
        test::failCoreWritesAfter(-1, 0);
        test::fillCoreDisk(false);
        // The page logic is dropped before its meetings are swept.
        logic.reset();
        // The core records one meeting at a time: nothing may outlive its test.
        const Result<QList<Meeting>> listed = runTask(service->listMeetings());
        if (listed.isSuccess()) {
            for (const Meeting& m : listed.success()->value()) {
                if (m.status == MeetingStatus::recording || m.status == MeetingStatus::paused)
                    (void)runTask(service->markAborted(m.id));
            }
        }
        cfResetLogger();
    }

    // Replaces any earlier logic. The returned reference stays valid until the next page() call or
    // TearDown.
    MeetingPageController& page(MeetingEntry entry)
    {
        logic = composeMeetingPageController(container, std::move(entry), host);
        return *logic;
    }

    // Returns nullopt both when listing fails and when the id is absent.
    std::optional<Meeting> listed(const QString& id)
    {
        const Result<QList<Meeting>> meetings = runTask(service->listMeetings());
        if (!meetings.isSuccess())
            return std::nullopt;
        for (const Meeting& m : meetings.success()->value()) {
            if (m.id == id)
                return m;
        }
        return std::nullopt;
    }

    std::optional<MeetingStatus> statusOf(const QString& id)
    {
        const std::optional<Meeting> row = listed(id);
        return row ? std::optional<MeetingStatus>(row->status) : std::nullopt;
    }

    static QList<QString> words(const QList<Hotword>& hotwords)
    {
        QList<QString> out;
        for (const Hotword& hotword : hotwords)
            out.push_back(hotword.word);
        return out;
    }

    // A prefix match over every console line captured so far, used for the timing markers.
    bool startsALine(const QString& start) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); });
    }

    ProviderContainer container;
    test::FakeMeetingPageHost host;
    std::unique_ptr<MeetingPageController> logic;
    std::shared_ptr<MeetingController> meeting;
    std::shared_ptr<TranscriptController> transcript;
    std::shared_ptr<const MeetingService> service;
    std::vector<QString> lines;
    // Runs synchronously inside the log hook, so a test can act at the exact point where the core
    // logs a line.
    std::function<void(const CfConsoleRecord&)> onLog;
};

// With the cloud features off nothing goes to the cloud: the meeting starts
// without the consent to cloud processing, the core gives it no line, and
// its end makes no note; one asked for later needs the cloud.
TEST_F(MeetingPageCoreTest, WithTheCloudFeaturesOffAMeetingIsRecordedLocallyOnly)
{
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    runTask(port->setCloudFeaturesEnabled(false));
    // localOnly starts the meeting without the consent question, which consentAsked confirms
    // below.
    page(MeetingEntryStart{formOf("云端关闭的会议"), StartGatePass::localOnly}).dispatch();
    // Waits for either outcome so a failed start ends the wait early; the next line then requires
    // success.
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_TRUE(logic->state().meetingId);
    const QString id = *logic->state().meetingId;
    EXPECT_EQ(host.consentAsked, 0);
    EXPECT_TRUE(logic->state().liveTranscriptionOff);
    EXPECT_EQ(statusOf(id), std::optional<MeetingStatus>(MeetingStatus::recording));

    // 3'600'000 ms is an hour of meeting, and with the cloud off it must yield no finals.
    EXPECT_EQ(test::burstMeeting(3'600'000), 0) << "an hour of meeting gives no final";
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(transcript->state().finals.isEmpty());
    EXPECT_TRUE(transcript->state().drafts.isEmpty());
    EXPECT_TRUE(meeting->state().isRecording) << "and no automatic pause";
    EXPECT_FALSE(meeting->state().isMeetingPaused);

    runTask(logic->endMeeting());
    EXPECT_THAT(host.locations(), ElementsAre(QStringLiteral("/postmeeting/") + id));
    EXPECT_EQ(statusOf(id), std::optional<MeetingStatus>(MeetingStatus::ended));
    EXPECT_FALSE(runTask(port->hasNote(id)));
    EXPECT_FALSE(runTask(port->isNoteGenerating(id)));
    // regenerateNote must throw. Returning normally records a failure, and the thrown ApiError
    // must carry CLOUD_DISABLED.
    try {
        (void)runTask(port->regenerateNote(id, SummaryStyle::actionItems));
        ADD_FAILURE() << "a note was generated with the cloud features off";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("CLOUD_DISABLED"));
    }
    runTask(port->setCloudFeaturesEnabled(true));
}

TEST_F(MeetingPageCoreTest, AMeetingStartsFromTheFormPausesResumesAndEnds)
{
    // A title is set on the shared pre-meeting form; starting the meeting must clear it.
    container.controller(preMeetingFormProvider)->setTitle(u("路线图评审"));
    const auto form = std::make_shared<const PreMeetingForm>(PreMeetingForm{
        u("路线图评审"), u("讨论Q3路线图和KPI，路线图要在Q3之前定稿"),
        std::make_shared<const QList<Participant>>(QList<Participant>{{u("欧阳娜娜"), std::nullopt}}),
        std::make_shared<const QList<PreMeetingMaterialInput>>(), std::nullopt});
    page(MeetingEntryStart{form}).dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_FALSE(logic->state().entryError) << logic->state().entryError->toStdString();
    const QString id = *logic->state().meetingId;
    EXPECT_EQ(meeting->state().currentRecordingId, std::optional<QString>(id));
    EXPECT_TRUE(container.read(preMeetingFormProvider).title.isEmpty());
    EXPECT_TRUE(startsALine(u("⏱️ [meetingStart_success (total=")));

    // The core extracted hotwords; with the participant's own they reach the
    // meeting, and so does the phrase table.
    EXPECT_FALSE(startsALine(u("⏱️ [hotwordExtract_done (hotwords=0)]")));
    EXPECT_TRUE(startsALine(u("⏱️ [hotwordExtract_done (hotwords=")));
    EXPECT_TRUE(startsALine(u("⏱️ [createPhrases_done (phraseId set)]")));
    const std::optional<Meeting> row = listed(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, MeetingStatus::recording);
    ASSERT_TRUE(row->phraseId);
    EXPECT_FALSE(row->phraseId->isEmpty());
    ASSERT_TRUE(row->hotwords);
    // KPI and the roadmap term come from the agenda through extraction. The participant's full
    // name and its two parts come from the participant list.
    EXPECT_THAT(words(*row->hotwords), testing::IsSupersetOf({u("KPI"), u("路线图"), u("欧阳娜娜"), u("欧阳"), u("娜娜")}));
    // The participant's entries are appended after the extracted ones, so the last hotword is the
    // last part of the name.
    EXPECT_EQ(row->hotwords->back(), (Hotword{u("娜娜"), 3})) << "the extracted ones first, then the participants'";

    // Two finals show the transcript is running before the pause.
    ASSERT_TRUE(waitUntil([&] { return transcript->state().finals.size() >= 2; }, std::chrono::seconds(20)));

    runTask(logic->pauseMeeting());
    ASSERT_TRUE(waitUntil([&] { return meeting->state().isMeetingPaused; }));
    // The logic is no longer busy once the pause has gone through.
    EXPECT_FALSE(logic->state().busy);

    runTask(logic->resumeMeeting(id));
    EXPECT_FALSE(logic->state().starting);
    EXPECT_FALSE(logic->state().entryError);
    ASSERT_TRUE(waitUntil([&] { return !meeting->state().isMeetingPaused && meeting->state().isAsrConnected; }));
    const qsizetype heard = transcript->state().finals.size();
    ASSERT_TRUE(waitUntil([&] { return transcript->state().finals.size() > heard; }, std::chrono::seconds(20)))
        << "the transcript goes on after the resume";

    runTask(logic->endMeeting());
    EXPECT_THAT(host.locations(), ElementsAre(QStringLiteral("/postmeeting/") + id));
    EXPECT_FALSE(meeting->state().currentRecordingId);
    test::spinFor(std::chrono::milliseconds(200));
    // 200 ms gives the core's ended event time to arrive; it must not add a second navigation.
    EXPECT_THAT(host.locations(), ElementsAre(QStringLiteral("/postmeeting/") + id)) << "the ended event adds none";
    EXPECT_EQ(statusOf(id), std::optional<MeetingStatus>(MeetingStatus::ended));
}

// The disk fills up while the meeting records: the page says the audio
// stopped and why while the transcript goes on, and the end keeps what
// reached the disk as the meeting's recording, listed and exported whole.
TEST_F(MeetingPageCoreTest, AFullDiskStopsTheAudioAndThePageSaysSoWhileTheTranscriptGoesOn)
{
    const std::shared_ptr<const ConfigService> config = container.read(configServiceProvider);
    // The audio is only saved with recording_enabled on; it is turned off again at the end because
    // TearDown leaves the config alone.
    ASSERT_TRUE(runTask(config->set(QStringLiteral("recording_enabled"), QStringLiteral("true"))).isSuccess());
    page(MeetingEntryStart{formOf("磁盘写满的会议")}).dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_TRUE(logic->state().meetingId);
    const QString id = *logic->state().meetingId;
    ASSERT_TRUE(waitUntil([&] { return !transcript->state().finals.isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(logic->state().recordingNotice);

    // Core writes start failing with ENOSPC once the threshold is passed, so some audio is saved
    // before the disk fills.
    ASSERT_TRUE(test::failCoreWritesAfter(100'000, ENOSPC));
    ASSERT_TRUE(waitUntil([&] { return logic->state().recordingNotice.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(
        logic->state().recordingNotice,
        std::optional<QString>(u("录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留；转写仍在继续")));
    // The audio has stopped, but the meeting keeps recording and the lines are not held back,
    // since only the audio failed.
    EXPECT_TRUE(meeting->state().recordingPersistFailed);
    EXPECT_TRUE(meeting->state().recordingStopped);
    EXPECT_FALSE(meeting->state().linesWaiting);
    EXPECT_TRUE(meeting->state().isRecording) << "the meeting goes on";
    const qsizetype heard = transcript->state().finals.size();
    ASSERT_TRUE(waitUntil([&] { return transcript->state().finals.size() > heard; }, std::chrono::seconds(20)))
        << "and so does its transcript";

    runTask(logic->endMeeting());
    EXPECT_THAT(host.locations(), ElementsAre(QStringLiteral("/postmeeting/") + id));
    test::failCoreWritesAfter(-1, 0);
    ASSERT_TRUE(runTask(config->set(QStringLiteral("recording_enabled"), QStringLiteral("false"))).isSuccess());

    const QList<RecordingInfo> recordings = runTask(container.read(apiPortProvider)->listRecordings());
    const auto it = std::find_if(recordings.begin(), recordings.end(),
                                 [&](const RecordingInfo& r) { return r.meetingId == id; });
    ASSERT_NE(it, recordings.end()) << "the audio before the disk filled up is the meeting's recording";
    // The recording must hold more than the 44-byte WAV header, and its data must be whole
    // records: 3 records of 64 KiB give 44 + 196608 = 196652 bytes, and (196652 - 44) % 65536 ==
    // 0.
    EXPECT_GT(it->sizeBytes, 44u);
    EXPECT_EQ((it->sizeBytes - 44) % (64 * 1024), 0u) << "every whole record that reached the disk";
    QTemporaryDir out;
    const QString wavPath = out.filePath(QStringLiteral("export.wav"));
    runTask(container.read(apiPortProvider)->exportRecording(id, wavPath));
    QFile wav(wavPath);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    // The export is the stored recording byte for byte.
    EXPECT_EQ(static_cast<std::uint64_t>(bytes.size()), it->sizeBytes);
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    // Bytes 40 to 43 are the WAV data size, stored little-endian; it must equal everything after
    // the header.
    const auto dataSize = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(40)))
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(41))) << 8
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(42))) << 16
        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(43))) << 24;
    EXPECT_EQ(dataSize, static_cast<std::uint32_t>(bytes.size() - 44));
}

// The disk fills up while the meeting is transcribed: the lines go on on
// the page, which says they are not being saved for lack of space; an end
// then fails with the full disk's message and leaves the meeting on the
// page; once there is space the end keeps every line the page showed.
TEST_F(MeetingPageCoreTest, LinesShownOnAFullDiskAreAllKeptAndTheEndWaitsForSpace)
{
    page(MeetingEntryStart{formOf("磁盘写满时的转写")}).dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_TRUE(logic->state().meetingId);
    const QString id = *logic->state().meetingId;
    ASSERT_TRUE(waitUntil([&] { return !transcript->state().finals.isEmpty(); }, std::chrono::seconds(20)));

    // From here the core cannot write, yet new finals must still reach the page.
    ASSERT_TRUE(test::fillCoreDisk(true));
    const qsizetype heard = transcript->state().finals.size();
    ASSERT_TRUE(waitUntil([&] { return transcript->state().finals.size() >= heard + 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(logic->state().recordingNotice,
              std::optional<QString>(u("磁盘空间不足，新的转写内容暂未保存，释放磁盘空间后会自动补存")));
    EXPECT_TRUE(meeting->state().linesWaiting);
    EXPECT_FALSE(meeting->state().recordingStopped);
    // This test never turns recording_enabled on, so there is no audio to fail.
    EXPECT_FALSE(meeting->state().recordingPersistFailed) << "the meeting has no recording to fail";

    // The first end is refused on the full disk: there is no navigation, there is one error, and
    // the meeting stays current and recording.
    runTask(logic->endMeeting());
    EXPECT_TRUE(host.locations().empty()) << "the meeting stays on the page";
    EXPECT_THAT(host.errors, ElementsAre(u("磁盘空间不足，无法保存。请释放磁盘空间后重试")));
    EXPECT_EQ(meeting->state().currentRecordingId, std::optional<QString>(id));
    EXPECT_EQ(statusOf(id), std::optional<MeetingStatus>(MeetingStatus::recording));

    // Space returns. The 100 ms spin lets the held lines be written before the shown ids are
    // taken.
    test::fillCoreDisk(false);
    test::spinFor(std::chrono::milliseconds(100));
    QList<QString> shown;
    for (const LiveTranscriptSegment& line : transcript->state().finals)
        shown.push_back(line.segmentId);
    runTask(logic->endMeeting());
    EXPECT_THAT(host.locations(), ElementsAre(QStringLiteral("/postmeeting/") + id));
    const Result<QList<TranscriptSegment>> stored = runTask(service->getFinalSegments(id));
    ASSERT_TRUE(stored.isSuccess());
    QList<QString> kept;
    for (const TranscriptSegment& line : stored.success()->value())
        kept.push_back(line.segmentId);
    // The stored list can be longer than the snapshot, since lines can arrive after it, so only
    // its first shown.size() ids are compared, in order.
    EXPECT_EQ(kept.mid(0, shown.size()), shown) << "every line the page showed, in its order";
}

// The disk fills up and has room again while the meeting records: the page
// says the recording goes on, and the sidebar's badge no longer says it is
// not saved.
TEST_F(MeetingPageCoreTest, TheRecordingGoesOnOnceTheDiskHasRoomAgainAndThePageSaysSo)
{
    const std::shared_ptr<const ConfigService> config = container.read(configServiceProvider);
    ASSERT_TRUE(runTask(config->set(QStringLiteral("recording_enabled"), QStringLiteral("true"))).isSuccess());
    page(MeetingEntryStart{formOf("磁盘写满后又有空间的会议")}).dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_TRUE(logic->state().meetingId);
    // A threshold of 0 makes every write fail at once, so the audio stops right away.
    ASSERT_TRUE(test::failCoreWritesAfter(0, ENOSPC));
    ASSERT_TRUE(waitUntil([&] { return meeting->state().recordingStopped; }, std::chrono::seconds(20)));

    // Passing -1 with errno 0 lifts the failure, the same call TearDown makes.
    test::failCoreWritesAfter(-1, 0);
    ASSERT_TRUE(waitUntil([&] { return !meeting->state().recordingStopped; }, std::chrono::seconds(20)));
    // The notice changes to say that recording resumed and that the gap is silence. The
    // persist-failed flag that the sidebar reads is cleared.
    EXPECT_EQ(logic->state().recordingNotice, std::optional<QString>(u("录音已继续，停止期间未录下的部分为静音")));
    EXPECT_FALSE(meeting->state().recordingPersistFailed) << "the sidebar says the meeting records again";
    runTask(logic->endMeeting());
    ASSERT_TRUE(runTask(config->set(QStringLiteral("recording_enabled"), QStringLiteral("false"))).isSuccess());
}

// Ends refused on a full disk while someone speaks, then the forced end once
// there is space: the page has shown every final the meeting holds, the one
// of the sentence the forced end cut short too.
TEST_F(MeetingPageCoreTest, AForcedEndLeavesThePageWithEveryFinalTheMeetingHolds)
{
    page(MeetingEntryStart{formOf("强制结束的会议")}).dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_TRUE(logic->state().meetingId);
    const QString id = *logic->state().meetingId;
    ASSERT_TRUE(waitUntil([&] { return !transcript->state().finals.isEmpty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(test::fillCoreDisk(true));
    // Waits until finals are being held back, so the ends below fail on the full disk.
    ASSERT_TRUE(waitUntil([&] { return meeting->state().linesWaiting; }, std::chrono::seconds(20)));
    // One scripted yes for the forced-end question.
    host.confirmAnswers = {true};
    // The third failed end offers the forced end, which is answered yes but still refused on the
    // full disk.
    for (int i = 0; i < 3; ++i)
        runTask(logic->endMeeting());
    ASSERT_EQ(host.confirmations.size(), 1U) << "the forced end was offered";
    EXPECT_TRUE(host.locations().empty()) << "and refused on the full disk";
    EXPECT_EQ(meeting->state().currentRecordingId, std::optional<QString>(id));

    test::fillCoreDisk(false);
    ASSERT_TRUE(waitUntil([&] { return !meeting->state().linesWaiting; }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntil([&] { return !transcript->state().drafts.isEmpty(); }, std::chrono::seconds(20)))
        << "a sentence is being spoken";
    // The earlier yes was consumed, so a new one is scripted for the direct forced-end call.
    host.confirmAnswers = {true};
    // Called while a draft is open, so the forced end cuts that sentence short.
    runTask(logic->showForceEndDialog(id));
    EXPECT_THAT(host.locations(), ElementsAre(QStringLiteral("/postmeeting/") + id));
    // Gives the cut-short sentence's final time to reach the page before the snapshot; the page
    // must then match the stored finals exactly.
    test::spinFor(std::chrono::milliseconds(200));
    QList<QString> shown;
    for (const LiveTranscriptSegment& line : transcript->state().finals)
        shown.push_back(line.segmentId);
    const Result<QList<TranscriptSegment>> stored = runTask(service->getFinalSegments(id));
    ASSERT_TRUE(stored.isSuccess());
    QList<QString> kept;
    for (const TranscriptSegment& line : stored.success()->value())
        kept.push_back(line.segmentId);
    EXPECT_EQ(shown, kept);
    EXPECT_EQ(statusOf(id), std::optional<MeetingStatus>(MeetingStatus::aborted));
}

TEST_F(MeetingPageCoreTest, AMutedMeetingPausedAndResumedHearsAgainAsItsOpenMicrophoneSays)
{
    page(MeetingEntryStart{formOf("静音后暂停的会议")}).dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_TRUE(logic->state().meetingId);
    const QString id = *logic->state().meetingId;
    ASSERT_TRUE(waitUntil([&] { return !transcript->state().finals.isEmpty(); }, std::chrono::seconds(20)));

    // toggleMicMute succeeds with true, meaning the microphone is now muted.
    const Result<bool> muted = runTask(meeting->toggleMicMute());
    ASSERT_TRUE(muted.isSuccess());
    ASSERT_TRUE(muted.success()->value());
    ASSERT_TRUE(meeting->state().isMicMuted);
    runTask(logic->pauseMeeting());
    ASSERT_TRUE(waitUntil([&] { return meeting->state().isMeetingPaused; }));

    const qsizetype heard = transcript->state().finals.size();
    // While muted and paused no draft is in progress.
    EXPECT_TRUE(transcript->state().drafts.isEmpty());

    runTask(logic->resumeMeeting(id));
    ASSERT_FALSE(logic->state().entryError);
    // Resuming reopens the microphone, and drafts and then finals must follow without a manual
    // unmute.
    EXPECT_FALSE(meeting->state().isMicMuted) << "the screen shows the microphone open";
    ASSERT_TRUE(waitUntil([&] { return !transcript->state().drafts.isEmpty(); }, std::chrono::seconds(20)))
        << "drafts arrive without pressing the microphone";
    ASSERT_TRUE(waitUntil([&] { return transcript->state().finals.size() > heard; }, std::chrono::seconds(20)))
        << "and finals";
    runTask(logic->endMeeting());
}

// The stand-in tells a new voice apart only after a few of its lines: those
// lines then show that speaker too, and the speaker list offers it for a
// name, so no voice stays "[未知发言人]".
TEST_F(MeetingPageCoreTest, AVoiceToldApartLaterTakesItsEarlierLinesIntoTheSpeakerList)
{
    page(MeetingEntryStart{formOf("四人周会")}).dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_TRUE(logic->state().meetingId);
    // Counts the finals that still carry a negative speaker id, which are the lines not yet given
    // a speaker.
    const auto unnamed = [&] {
        const TranscriptSegmentList& finals = transcript->state().finals;
        qsizetype count = 0;
        for (qsizetype i = 0; i < finals.size(); ++i)
            count += finals[i].speakerId < 0 ? 1 : 0;
        return count;
    };
    // At least one line must first appear without a speaker, or the later reassignment would not
    // be tested.
    ASSERT_TRUE(waitUntil([&] { return unnamed() > 0; }, std::chrono::seconds(20))) << "a new voice starts unknown";
    // Every voice of the dialogue has been told apart by its twentieth line.
    ASSERT_TRUE(waitUntil([&] { return transcript->state().finals.size() >= 20; }, std::chrono::seconds(30)));
    // The earlier unknown lines must have taken the speaker their voice was later told to be.
    EXPECT_TRUE(waitUntil([&] { return unnamed() == 0; })) << unnamed() << " lines without a speaker";
    const std::shared_ptr<SpeakersController> speakers = container.controller(speakersControllerProvider);
    // The four voices must all reach the speaker list.
    EXPECT_TRUE(waitUntil([&] { return speakers->state().speakers.size() == 4; }, std::chrono::seconds(10)))
        << speakers->state().speakers.size() << " speakers to name";
    runTask(logic->endMeeting());
}

TEST_F(MeetingPageCoreTest, AStartCancelledWhileTheCoreStartsItIsMarkedAborted)
{
    // The hook fires when the core logs the marker that comes before the start call, so the cancel
    // lands while the start is in flight.
    onLog = [this](const CfConsoleRecord& record) {
        if (record.message.startsWith(u("⏱️ [before_meetingStart]"))) {
            // The starting view's cancel: the flag, then the meetings list.
            meeting->cancelTransition();
            host.shown = false;
        }
    };
    page(MeetingEntryStart{formOf("取消的会议")}).dispatch();
    // Waits for the hook to have run, then for the transition to settle.
    ASSERT_TRUE(waitUntil([&] { return !host.shown; }));
    ASSERT_TRUE(waitUntil([&] { return !meeting->isTransitionInProgress(); }));
    // 200 ms lets any late event from the start arrive before the checks.
    test::spinFor(std::chrono::milliseconds(200));

    EXPECT_FALSE(logic->state().meetingId);
    EXPECT_FALSE(meeting->state().currentRecordingId);
    // No driver is alive after the cancel.
    EXPECT_FALSE(runTask(container.read(apiPortProvider)->isDriverAlive())) << "nothing records";
    const Result<QList<Meeting>> listed = runTask(service->listMeetings());
    ASSERT_TRUE(listed.isSuccess());
    ASSERT_FALSE(listed.success()->value().isEmpty());
    // The test takes the first listed meeting to be the newest one, so it is the cancelled one,
    // and it must be marked aborted.
    const Meeting& newest = listed.success()->value().front();
    EXPECT_EQ(newest.title, u("取消的会议"));
    EXPECT_EQ(newest.status, MeetingStatus::aborted);
}

TEST_F(MeetingPageCoreTest, ThreeFailedEndsOfferTheForcedEndWhichMarksTheMeetingAborted)
{
    // Cloud features are off: the extraction is refused and the start goes
    // on with the participant's hotwords.
    runTask(container.read(apiPortProvider)->setCloudFeaturesEnabled(false));
    // The participant supplies the only hotwords once extraction is refused.
    page(MeetingEntryStart{formOf("结束失败的会议", {{u("王小明"), std::nullopt}})}).dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic->state().meetingId || logic->state().entryError; }));
    ASSERT_TRUE(logic->state().meetingId);
    const QString id = *logic->state().meetingId;
    EXPECT_TRUE(startsALine(u("⏱️ [hotwordExtract_failed]")));
    ASSERT_TRUE(listed(id));
    // Exactly two hotwords: the participant's full name and its last two characters, each with the
    // value 3.
    EXPECT_EQ(listed(id)->hotwords, (std::optional<QList<Hotword>>({{u("王小明"), 3}, {u("小明"), 3}})));
    EXPECT_TRUE(listed(id)->phraseId);
    // The next three meetingEndFast calls fail with a network error, one for each of the three
    // ends below.
    ASSERT_TRUE(test::failNextCoreCalls("meetingEndFast", 3, "NETWORK_ERROR"));
    // The single scripted yes answers the forced-end question that the third failure raises.
    host.confirmAnswers = {true};

    runTask(logic->endMeeting());
    runTask(logic->endMeeting());
    // The first two failures are only reported as errors; the forced end is not offered yet.
    EXPECT_EQ(host.errors.size(), 2U);
    EXPECT_TRUE(host.confirmations.empty());
    // The third failure offers the forced end under its own label. The yes answer leads to
    // /postmeeting and marks the meeting aborted.
    runTask(logic->endMeeting());

    ASSERT_EQ(host.confirmations.size(), 1U);
    EXPECT_EQ(host.confirmations[0].confirmLabel, u("强制结束"));
    EXPECT_THAT(host.locations(), ElementsAre(QStringLiteral("/postmeeting/") + id));
    EXPECT_FALSE(meeting->state().currentRecordingId);
    EXPECT_EQ(statusOf(id), std::optional<MeetingStatus>(MeetingStatus::aborted));
}

} // namespace
} // namespace cf
