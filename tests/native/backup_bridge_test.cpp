// Backup and recordings through the real bridge and the stand-in core. The
// restore is checked across runs of the core: this process exports, a
// second one imports into an empty data folder (refusing damaged files
// first), a third one starts on that folder and finds the data restored.

#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "native/bridge/core_errors.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::contentOf;
using test::openStandInCore;
using test::runTask;
using test::waitUntil;

// The same password is used for export and import; appending a character to it gives the wrong
// password checked in the import step.
const QString kPassword = QStringLiteral("换机备份-password");
// User A owns the exported account; user B names the empty folder that the other run restores
// into, while the preview must still report A.
const QString kUserA = QStringLiteral("5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69");
const QString kUserB = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT here returns only from this helper, not from the calling test, so the test
    // goes on with a missing or partial file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

struct Progress {
    std::vector<BackupProgressEvent> items;
    std::optional<QString> error;
    bool done = false;
};

// The callbacks share the Progress through a shared_ptr, so they can still write to it if the
// stream calls them after this function has returned. Only a CoreMessageError keeps its text; any
// other error type is recorded with a fixed marker. The caller gets a copy of what had arrived
// when the end callback fired.
Progress run(const Stream<BackupProgressEvent>& stream)
{
    auto progress = std::make_shared<Progress>();
    stream.listen([progress](const BackupProgressEvent& e) { progress->items.push_back(e); },
                  [progress](std::exception_ptr e) {
                      try {
                          std::rethrow_exception(e);
                      } catch (const CoreMessageError& error) {
                          progress->error = error.message();
                      } catch (...) {
                          progress->error = QStringLiteral("unexpected error type");
                      }
                  },
                  [progress] { progress->done = true; });
    // Errors alone do not release this wait; the stream must also call its end callback within 60
    // seconds.
    EXPECT_TRUE(waitUntil([&] { return progress->done; }, std::chrono::seconds(60))) << "the stream did not end";
    return *progress;
}

// Returns "none" when the call does not throw, so a success shows up as a mismatch in the
// expectation; exceptions other than ApiError pass through.
QString apiErrorCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ApiError& e) {
        return e.code();
    }
    return QStringLiteral("none");
}

// The file names in a folder, hidden ones included.
QStringList namesIn(const QString& folder)
{
    // Sorting by name lets two listings of the same folder compare equal.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs one test of this binary in a new process with extra environment.
void runStep(const char* test, const QProcessEnvironment& extra)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child runs this same binary, filtered to one test.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // The step tests skip when their environment is missing, and a skip does not print "1 test" as
    // passed, so this check also catches a step that silently skipped.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// The second run: an empty data folder refuses damaged backups untouched,
// then stages the good one.
TEST(BackupBridgeSteps, ImportIntoAnEmptyDataFolder)
{
    // Empty in a normal run, so this step only does work when runStep starts it.
    const QString dbPath = qEnvironmentVariable("CF_TEST_RESTORE_DB");
    if (dbPath.isEmpty())
        GTEST_SKIP() << "a step of BackupBridgeTest.ABackupMovesToAnEmptyDataFolderOfAnotherRun";
    const QString file = qEnvironmentVariable("CF_TEST_BACKUP_FILE");
    const auto api = openStandInCore(dbPath);
    // The account folder is the one holding the database; it is listed before any import as the
    // baseline for "nothing changed".
    const QString account = QFileInfo(dbPath).path();
    const QStringList empty = namesIn(account);

    EXPECT_EQ(apiErrorCode([&] { runTask(api->backupPreview(file, kPassword + QLatin1Char('x'))); }),
              QStringLiteral("WRONG_PASSWORD"));
    for (const QString& damaged : qEnvironmentVariable("CF_TEST_BACKUP_DAMAGED").split(QLatin1Char(';'))) {
        // Both the truncated and the bit-flipped file give the same code as a wrong password on
        // preview.
        EXPECT_EQ(apiErrorCode([&] { runTask(api->backupPreview(damaged, kPassword)); }), QStringLiteral("WRONG_PASSWORD"))
            << damaged.toStdString();
        // An import of a damaged file must fail and must also leave the account folder exactly as
        // it was listed at the start.
        const Progress refused = run(api->backupImport(damaged, kPassword));
        EXPECT_TRUE(refused.error.has_value()) << damaged.toStdString();
        EXPECT_EQ(namesIn(account), empty) << "nothing staged, nothing changed";
    }
    const Progress wrong = run(api->backupImport(file, QStringLiteral("not the password")));
    EXPECT_TRUE(wrong.error.has_value());
    EXPECT_EQ(namesIn(account), empty);

    const BackupPreviewInfo info = runTask(api->backupPreview(file, kPassword));
    EXPECT_EQ(info.userId, kUserA);
    EXPECT_EQ(info.phoneMasked, QStringLiteral("138****8000"));
    EXPECT_EQ(info.recordingCount, 2u);
    const Progress imported = run(api->backupImport(file, kPassword));
    EXPECT_EQ(imported.error, std::nullopt);
    ASSERT_FALSE(imported.items.empty());
    EXPECT_EQ(imported.items.back().stage, QStringLiteral("done"));
    // The import only stages the data: this core still lists nothing until it is reopened.
    EXPECT_TRUE(runTask(api->listRecordings()).isEmpty()) << "the restore waits for the next start";
}

// The third run: the next start on that folder.
TEST(BackupBridgeSteps, TheNextStartFindsTheRestoredData)
{
    const QString dbPath = qEnvironmentVariable("CF_TEST_RESTORE_DB");
    if (dbPath.isEmpty())
        GTEST_SKIP() << "a step of BackupBridgeTest.ABackupMovesToAnEmptyDataFolderOfAnotherRun";
    const QString source = qEnvironmentVariable("CF_TEST_SOURCE_ACCOUNT");
    const QString sourceWavs = qEnvironmentVariable("CF_TEST_SOURCE_WAVS");
    const auto api = openStandInCore(dbPath);
    // Both settings were written in the exporting run, so reading them here shows the database
    // came across.
    EXPECT_EQ(runTask(api->configGet(QStringLiteral("theme"))), QStringLiteral("暗色"));
    EXPECT_EQ(runTask(api->configGet(QStringLiteral("close_behavior"))), QStringLiteral("tray"));

    const QList<RecordingInfo> restored = runTask(api->listRecordings());
    ASSERT_EQ(restored.size(), 2);
    const QString account = QFileInfo(dbPath).path();
    for (const RecordingInfo& r : restored) {
        const QString name = r.meetingId + QStringLiteral(".wav");
        const QFileInfo original(source + QStringLiteral("/recordings/") + name);
        const QString originalWav = sourceWavs + QStringLiteral("/source-") + name;
        // The size reported is that of the plain WAV, and the creation time is the modification
        // time of the source's stored file.
        EXPECT_EQ(r.sizeBytes, static_cast<std::uint64_t>(QFileInfo(originalWav).size()));
        EXPECT_EQ(r.createdAtMs, original.lastModified().toMSecsSinceEpoch());
        const QString restoredWav = sourceWavs + QStringLiteral("/restored-") + name;
        runTask(api->exportRecording(r.meetingId, restoredWav));
        EXPECT_EQ(contentOf(restoredWav), contentOf(originalWav)) << name.toStdString();
        // The restored file on disk stays encrypted, so its bytes must not contain the plain WAV
        // marker.
        EXPECT_FALSE(contentOf(account + QStringLiteral("/recordings/") + name).contains("RIFF")) << "kept encrypted";
    }
    // After the start no name containing ".restore" remains in the account folder, so the staged
    // data was consumed.
    EXPECT_EQ(namesIn(account).filter(QStringLiteral(".restore")), QStringList());
}

// All tests in this fixture share one core, opened by the first SetUp and kept for the rest of the
// process, so recordings made by one test may still exist in the next.
class BackupBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (s_api)
            return;
        // Removed when the process ends, after the core let go of it.
        static QTemporaryDir dir;
        s_dir = &dir;
        // The source account sits under "one", while the restore target uses "two", so the two
        // runs never touch the same folder.
        s_account = s_dir->filePath(QStringLiteral("one/Confera/data/") + kUserA);
        s_api = openStandInCore(s_account + QStringLiteral("/confera.db"));
    }

    static const ConferaApi& api() { return *s_api; }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_account;
    static inline std::shared_ptr<ConferaApi> s_api;
};

TEST_F(BackupBridgeTest, ABackupMovesToAnEmptyDataFolderOfAnotherRun)
{
    runTask(api().configSet(QStringLiteral("theme"), QStringLiteral("暗色")));
    runTask(api().configSet(QStringLiteral("close_behavior"), QStringLiteral("tray")));
    // By the size rule checked in the recordings test (44 + n × 32), m1 is 44 + 3000 × 32 = 96044
    // bytes and m2 is 44 + 200 × 32 = 6444 bytes.
    ASSERT_TRUE(test::createTestRecording("m1", 3000));
    ASSERT_TRUE(test::createTestRecording("m2", 200));

    const QString file = s_dir->filePath(QStringLiteral("confera-backup-20250307.cfb"));
    const Progress exported = run(api().backupExport(kPassword, file, QStringLiteral("138****8000")));
    EXPECT_EQ(exported.error, std::nullopt);
    QStringList stages;
    // Consecutive repeats are collapsed, so several "recording" events in a row count as one
    // stage; e.g. snapshot, verify, db, recording, recording, done gives the five expected.
    for (const BackupProgressEvent& e : exported.items) {
        if (stages.isEmpty() || stages.back() != e.stage)
            stages << e.stage;
    }
    EXPECT_EQ(stages, (QStringList{"snapshot", "verify", "db", "recording", "done"}));
    ASSERT_TRUE(QFileInfo::exists(file));

    const QByteArray bytes = contentOf(file);
    const QString truncated = s_dir->filePath(QStringLiteral("truncated.cfb"));
    // The last 100 bytes are cut off.
    writeFile(truncated, bytes.left(bytes.size() - 100));
    QByteArray changed = bytes;
    // One bit (0x20) of the middle byte is flipped; for a 1000-byte file that is index 500.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x20);
    const QString flipped = s_dir->filePath(QStringLiteral("flipped.cfb"));
    writeFile(flipped, changed);

    QProcessEnvironment env;
    env.insert(QStringLiteral("CF_TEST_RESTORE_DB"), s_dir->filePath(QStringLiteral("two/Confera/data/") + kUserB + "/confera.db"));
    env.insert(QStringLiteral("CF_TEST_BACKUP_FILE"), file);
    env.insert(QStringLiteral("CF_TEST_BACKUP_DAMAGED"), truncated + QLatin1Char(';') + flipped);
    env.insert(QStringLiteral("CF_TEST_SOURCE_ACCOUNT"), s_account);
    // The plain WAVs, to compare the restored ones with.
    for (const QString& id : {QStringLiteral("m1"), QStringLiteral("m2")})
        runTask(api().exportRecording(id, s_dir->filePath(QStringLiteral("source-") + id + QStringLiteral(".wav"))));
    env.insert(QStringLiteral("CF_TEST_SOURCE_WAVS"), s_dir->path());
    // The order matters: the second step stages the restore, and only the third, a fresh start, is
    // expected to find the data.
    runStep("BackupBridgeSteps.ImportIntoAnEmptyDataFolder", env);
    runStep("BackupBridgeSteps.TheNextStartFindsTheRestoredData", env);
}

TEST_F(BackupBridgeTest, RecordingsAreListedExportedAndDeletedAsFiles)
{
    ASSERT_TRUE(test::createTestRecording("rec-export", 500));
    const QList<RecordingInfo> listed = runTask(api().listRecordings());
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [](const RecordingInfo& r) { return r.meetingId == QStringLiteral("rec-export"); });
    ASSERT_NE(found, listed.end());
    // 44 + 500 × 32 = 16044 bytes.
    EXPECT_EQ(found->sizeBytes, 44u + 500 * 32);

    const QString out = s_dir->filePath(QStringLiteral("confera_recording_rec-export.wav"));
    runTask(api().exportRecording(QStringLiteral("rec-export"), out));
    // The export is the plain WAV; the stored file is encrypted.
    EXPECT_EQ(static_cast<std::uint64_t>(contentOf(out).size()), found->sizeBytes);
    EXPECT_TRUE(contentOf(out).startsWith("RIFF"));
    EXPECT_FALSE(contentOf(s_account + QStringLiteral("/recordings/rec-export.wav")).contains("RIFF"));

    // Ids that would lead out of the recordings folder.
    for (const QString& id : {QStringLiteral("../confera"), QStringLiteral(".."), QStringLiteral("a/../../b"), QString()}) {
        // A rejected export must not create the target file, which is checked below.
        EXPECT_EQ(apiErrorCode([&] { runTask(api().exportRecording(id, out + QStringLiteral(".2"))); }),
                  QStringLiteral("BAD_REQUEST"));
        EXPECT_EQ(apiErrorCode([&] { runTask(api().deleteRecording(id)); }), QStringLiteral("BAD_REQUEST"));
    }
    // The database next to the recordings folder survives the attempts with ".." ids.
    EXPECT_TRUE(QFileInfo::exists(s_account + QStringLiteral("/confera.db")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".2")));

    runTask(api().deleteRecording(QStringLiteral("rec-export")));
    EXPECT_FALSE(QFileInfo::exists(s_account + QStringLiteral("/recordings/rec-export.wav")));
    // Deleting an id that no longer exists gives the same BAD_REQUEST as a malformed id.
    EXPECT_EQ(apiErrorCode([&] { runTask(api().deleteRecording(QStringLiteral("rec-export"))); }),
              QStringLiteral("BAD_REQUEST"));

    ASSERT_TRUE(test::createTestRecording("rec-old", 100));
    QFile old(s_account + QStringLiteral("/recordings/rec-old.wav"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // Backdating the stored file by ten days puts it past the seven-day cutoff used below.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime));
    old.close();
    // Only rec-old is old enough; recordings made moments earlier, including any left by other
    // tests of this fixture, are newer than seven days and stay.
    EXPECT_EQ(runTask(api().deleteRecordingsBefore(7)), 1u);
    EXPECT_FALSE(QFileInfo::exists(old.fileName()));
}

} // namespace
} // namespace cf
