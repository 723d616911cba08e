// A meeting left recording by a killed process, brought back through the
// meeting page's resume entry on the stand-in core: a child run of this
// test records on a database and is killed; the test opens the core on the
// same database and resumes the meeting the way the recovery banner does.
// The audio recorded before the kill stays the start of its recording.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QProcess>
#include <QTemporaryDir>

#include "core/config/config_service.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/transcript/transcript_controller.h"
#include "features/meeting/logic/fake_meeting_page_host.h"
#include "features/meeting/logic/meeting_page_controller.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;
using testing::ElementsAre;

constexpr const char* kChildDatabase = "CF_TEST_KILLED_MEETING_DB";
constexpr const char* kChildIdFile = "CF_TEST_KILLED_MEETING_ID_FILE";
const QString kUser = QStringLiteral("3c9d7e21-5b4a-4f86-9e0d-7a1b2c3d4e5f");

std::optional<Meeting> listed(const MeetingService& service, const QString& id)
{
    const Result<QList<Meeting>> meetings = runTask(service.listMeetings());
    if (!meetings.isSuccess())
        return std::nullopt;
    for (const Meeting& m : meetings.success()->value()) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

// The audio bytes in the whole records of the hidden file a killed run left.
qint64 recordedBeforeTheKill(const QString& recordings, const QString& id)
{
    for (const QFileInfo& file : QDir(recordings).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.fileName().startsWith(QLatin1Char('.') + id + QStringLiteral(".wav.")))
            return (file.size() - 32) / (64 * 1024 + 40) * (64 * 1024);
    }
    return 0;
}

qsizetype storedFinals(const MeetingService& service, const QString& id)
{
    const Result<QList<TranscriptSegment>> finals = runTask(service.getFinalSegments(id));
    return finals.isSuccess() ? finals.success()->value().size() : -1;
}

// The child's part: with the database named in its environment the run
// records a meeting there and is killed before any test runs.
class KilledMeetingChild final : public testing::Environment {
public:
    void SetUp() override
    {
        const QString database = qEnvironmentVariable(kChildDatabase);
        if (database.isEmpty())
            return;
        ProviderContainer container;
        container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(test::openStandInCore(database)));
        ASSERT_TRUE(test::setCoreSpeedFactor(100));
        const std::shared_ptr<const MeetingService> service = container.read(meetingServiceProvider);
        ASSERT_TRUE(runTask(container.read(configServiceProvider)->set(QStringLiteral("recording_enabled"),
                                                                       QStringLiteral("true")))
                        .isSuccess());

        // Its finals are what shows the meeting ran: they come from the
        // live transcription, which runs with the cloud features on.
        runTask(container.read(apiPortProvider)->setCloudFeaturesEnabled(true));
        const QString id = runTask(container.read(apiPortProvider)->generateMeetingId());
        ASSERT_TRUE(runTask(service->start(id, QStringLiteral("被中断的会议"))).isSuccess());
        ASSERT_TRUE(waitUntil([&] { return storedFinals(*service, id) >= 2; }, std::chrono::seconds(30)));

        QFile out(qEnvironmentVariable(kChildIdFile));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(id.toUtf8());
        out.close();
        std::raise(SIGKILL);
    }
};

[[maybe_unused]] testing::Environment* const killedMeetingChild =
    testing::AddGlobalTestEnvironment(new KilledMeetingChild);

TEST(MeetingPageOrphanCoreTest, AMeetingLeftRecordingByAKilledProcessIsResumedFromItsEntry)
{
    // Kept to the end of the process: the core holds its files until then.
    static QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("Confera/data/") + kUser);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString database = folder + QStringLiteral("/confera.db");
    const QString idFile = root.filePath(QStringLiteral("meeting-id"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildDatabase), database);
    environment.insert(QString::fromLatin1(kChildIdFile), idFile);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MeetingPageOrphanCoreTest.*")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
    const QString id = QString::fromUtf8(test::contentOf(idFile));
    ASSERT_FALSE(id.isEmpty());
    const qint64 audioBefore = recordedBeforeTheKill(folder + QStringLiteral("/recordings"), id);
    ASSERT_GT(audioBefore, 0) << "the killed run's audio is on the disk";

    ProviderContainer container;
    container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(test::openStandInCore(database)));
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    const std::shared_ptr<const MeetingService> service = container.read(meetingServiceProvider);
    const std::shared_ptr<MeetingController> meeting = container.controller(meetingControllerProvider);
    const std::shared_ptr<TranscriptController> transcript = container.controller(transcriptControllerProvider);
    ASSERT_TRUE(listed(*service, id));
    EXPECT_EQ(listed(*service, id)->status, MeetingStatus::recording) << "left as it was";
    EXPECT_FALSE(runTask(container.read(apiPortProvider)->isDriverAlive()));
    const qsizetype before = storedFinals(*service, id);
    ASSERT_GE(before, 2);
    const Result<QList<TranscriptSegment>> stored = runTask(service->getFinalSegments(id));
    ASSERT_TRUE(stored.isSuccess());
    std::int64_t recordedMs = 0;
    for (const TranscriptSegment& segment : stored.success()->value())
        recordedMs = std::max(recordedMs, segment.endMs);

    // The application comes back a day after the kill.
    const QDateTime resumedAt = QDateTime::currentDateTime().addDays(1);
    test::FakeMeetingPageHost host;
    test::FakeClock clock;
    clock.setNow(resumedAt);
    const std::unique_ptr<MeetingPageController> page =
        composeMeetingPageController(container, MeetingEntryResume{id}, host, clock.clock());
    MeetingPageController& logic = *page;
    QList<QString> statusTexts;
    QObject::connect(&logic, &MeetingPageController::stateChanged, [&] {
        if (logic.state().starting)
            statusTexts.push_back(logic.state().statusText);
    });
    logic.dispatch();
    ASSERT_TRUE(waitUntil([&] { return logic.state().meetingId || logic.state().entryError; }));
    ASSERT_FALSE(logic.state().entryError) << logic.state().entryError->toStdString();
    EXPECT_EQ(logic.state().meetingId, std::optional<QString>(id));
    EXPECT_THAT(statusTexts, ElementsAre(QStringLiteral("正在恢复会议...")));
    EXPECT_EQ(meeting->state().currentRecordingId, std::optional<QString>(id));
    EXPECT_TRUE(runTask(container.read(apiPortProvider)->isDriverAlive()));

    ASSERT_TRUE(waitUntil([&] { return transcript->state().finals.size() >= before; }))
        << "the lines recorded before the kill are loaded";

    // The running time goes on from the meeting time recorded before the
    // kill (its lines and its audio), leaving out the day the application
    // was not running, and never runs ahead of the core's clock.
    (void)runTask(container.controller(meetingsListProvider)->load());
    ASSERT_TRUE(waitUntil([&] { return container.read(currentRecordingStartedAtProvider).has_value(); }));
    const qint64 runningAtResume = resumedAt.toMSecsSinceEpoch() - *container.read(currentRecordingStartedAtProvider);
    EXPECT_GE(runningAtResume, std::max<std::int64_t>(recordedMs, audioBefore / 32) - 1'000);
    const Result<std::int64_t> coreClock = runTask(service->position(id));
    ASSERT_TRUE(coreClock.isSuccess());
    EXPECT_LE(runningAtResume, coreClock.success()->value());
    ASSERT_TRUE(waitUntil([&] { return transcript->state().finals.size() > before; }, std::chrono::seconds(20)))
        << "and the meeting goes on";

    runTask(logic.endMeeting());
    EXPECT_THAT(host.locations(), ElementsAre(QStringLiteral("/postmeeting/") + id));
    EXPECT_EQ(listed(*service, id)->status, MeetingStatus::ended);
    EXPECT_GT(storedFinals(*service, id), before);

    // Listed and exported as one WAV: the audio before the kill, then the
    // audio after the resume.
    const QList<RecordingInfo> recordings = runTask(container.read(apiPortProvider)->listRecordings());
    const auto recording = std::find_if(recordings.begin(), recordings.end(),
                                        [&](const RecordingInfo& r) { return r.meetingId == id; });
    ASSERT_NE(recording, recordings.end());
    EXPECT_GT(static_cast<qint64>(recording->sizeBytes), 44 + audioBefore) << "both parts";
    const QString wavPath = root.filePath(QStringLiteral("resumed.wav"));
    runTask(container.read(apiPortProvider)->exportRecording(id, wavPath));
    const QByteArray wav = test::contentOf(wavPath);
    EXPECT_EQ(static_cast<quint64>(wav.size()), recording->sizeBytes);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), static_cast<quint32>(wav.size() - 44));
}

} // namespace
} // namespace cf
