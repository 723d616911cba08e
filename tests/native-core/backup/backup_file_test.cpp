// The backup file end to end below the handlers: export from one account
// folder, preview, stage into another and apply at its next start; and
// every kind of damage refused with the other account left as it was.

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <sqlite3.h>
#include <unistd.h>

#include "backup/backup_error.h"
#include "backup/backup_export.h"
#include "backup/backup_file.h"
#include "backup/backup_import.h"
#include "backup/staged_restore.h"
#include "common/database.h"
#include "common/disk_fault_seam.h"
#include "common/file_ops.h"
#include "common/partial_file.h"
#include "common/uuid.h"
#include "recordings/recording_store.h"
#include "settings/settings_store.h"
#include "store/meeting_store.h"
#include "support/backup_fixtures.h"

namespace cfcore {

// Readable failures of the event lists below.
void PrintTo(const BackupProgressEvent& e, std::ostream* os)
{
    *os << "{" << e.stage << ", " << e.processedBytes << ", " << e.totalBytes << ", \"" << e.message << "\"}";
}

namespace {

using test::Bytes;
using test::namesIn;
using test::readBytes;
using test::settingsOf;
using test::TempFolder;
using test::treeOf;
using test::writeBytes;
using testing::ElementsAre;
using testing::IsEmpty;

// The cheapest cost libsodium accepts keeps these tests quick; the handler
// test checks that real exports use the moderate cost.
const KdfParams kFastKdf{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
// The password mixes ASCII with non-ASCII text, so the key derivation gets multi-byte UTF-8.
constexpr char kPassword[] = "correct horse 电池";
// Fixed user ids that name the two account folders. A's id also appears in A's login settings.
constexpr char kUserA[] = "5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69";
constexpr char kUserB[] = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// One framed message of the file: a 4-byte little-endian length, then that many bytes.
struct Message {
    std::size_t offset;  // of its length field
    std::size_t size;    // length field included
};

// Walks the frames after the fixed header and stops when fewer than 4 bytes remain. Example:
// lengths 100 and 20 give {H, 104} and {H+104, 24}, where H is kBackupHeaderSize.
std::vector<Message> messagesOf(const Bytes& file)
{
    std::vector<Message> messages;
    std::size_t at = kBackupHeaderSize;
    while (at + 4 <= file.size()) {
        // The top byte is widened to size_t before its shift, so a byte of 0x80 or more cannot
        // overflow an int.
        const std::size_t length = file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (std::size_t(file[at + 3]) << 24);
        messages.push_back({at, 4 + length});
        at += 4 + length;
    }
    return messages;
}

// Returns the wire code of a thrown CoreError, or "none" when the action returns normally. Any
// other exception passes through.
std::string backupErrorCode(const std::function<void()>& run)
{
    try {
        run();
    } catch (const CoreError& e) {
        return e.wireCode();
    }
    return "none";
}

// Two account folders under one temporary root. A holds settings, including a login, and two
// recordings; B holds another theme and one local recording, so a restore into B shows what came
// over and what stayed.
class BackupFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_accountA = m_root / (std::string("a/") + kUserA);
        m_accountB = m_root / (std::string("b/") + kUserB);
        // The login keys in A are there to prove that a restore leaves them out.
        test::putSettings(dbA(), {{"close_behavior", "tray"},
                                  {"theme", "暗色"},
                                  {"core.auth_token", "secret-token-of-a"},
                                  {"core.auth_user_id", kUserA},
                                  {"core.auth_expires_at", "1900000000"}});
        // 3000 units make a 44 + 3000×32 byte recording, which the export writes as two chunks.
        // The damage cases count on that.
        writeTestRecording(m_accountA, "m1", 3000);  // two chunks
        writeTestRecording(m_accountA, "m2", 100);
        // Distinct modification times let the test check that a restore keeps them.
        test::setModifiedMs(recordingPathOf(m_accountA, "m1"), 1'700'000'200'000);
        test::setModifiedMs(recordingPathOf(m_accountA, "m2"), 1'700'000'100'000);

        test::putSettings(dbB(), {{"theme", "亮色"}});
        writeTestRecording(m_accountB, "local", 50);
    }

    std::string dbA() const { return m_accountA + "/confera.db"; }
    std::string dbB() const { return m_accountB + "/confera.db"; }

    ExportSnapshot snapshotA() const
    {
        // The database is opened only for the time the snapshot is taken.
        const Database db(dbA());
        return takeExportSnapshot(db, m_accountA);
    }

    // Exports A, by default at the fast cost, and returns the progress events in the order they
    // came.
    std::vector<BackupProgressEvent> exportA(const std::string& target, const KdfParams& kdf = kFastKdf) const
    {
        std::vector<BackupProgressEvent> events;
        // The summary holds the user id, a masked phone number and a creation time in
        // milliseconds.
        writeBackupFile(snapshotA(), target, records(), kPassword, {kUserA, "138****8000", 1'700'000'300'000}, kdf,
                        [&](const BackupProgressEvent& e) { events.push_back(e); });
        return events;
    }

    BackupImportResult stageIntoB(const std::string& file, const std::string& password = kPassword,
                                  std::vector<BackupProgressEvent>* events = nullptr) const
    {
        // The counts callback is ignored. Events are collected only when a vector is passed.
        return stageBackup(
            file, password, m_accountB,
            [&](const BackupProgressEvent& e) {
                if (events)
                    events->push_back(e);
            },
            [](const BackupImportResult&) {});
    }

    // Partial-file records of exports are kept inside m_data.
    std::string records() const { return partialFileRecordsOf(m_data.path()); }

    TempFolder m_root;
    TempFolder m_data;
    std::string m_accountA;
    std::string m_accountB;
};

TEST_F(BackupFileTest, ARestoreStagedInAnotherAccountReplacesItsDataAtTheNextStart)
{
    const std::string file = m_root / "backup.cfb";
    const std::uint64_t dbSize = snapshotA().databaseSize;
    // The export reports a verify step, the database's start and end with its size, then one event
    // per recording whose total is its 44-byte header plus its samples.
    EXPECT_THAT(exportA(file), ElementsAre(BackupProgressEvent{"verify", 0, 0, "检查录音文件…"},
                                           BackupProgressEvent{"db", 0, dbSize, ""},
                                           BackupProgressEvent{"db", dbSize, dbSize, ""},
                                           BackupProgressEvent{"recording", 0, 44 + 3000 * 32, "m1.wav"},
                                           BackupProgressEvent{"recording", 0, 44 + 100 * 32, "m2.wav"}));
    // Only .keys and A's folder remain in "a".
    EXPECT_THAT(namesIn(m_root / "a"), ElementsAre(".keys", kUserA)) << "no snapshot or temporary file left";

    const BackupPreviewInfo preview = readBackupPreview(file, kPassword);
    // Preview fields: user, masked phone, time, schema version, 0 meetings, 2 recordings and the
    // app version.
    EXPECT_EQ(preview, (BackupPreviewInfo{kUserA, "138****8000", 1'700'000'300'000,
                                          static_cast<std::uint32_t>(Database(dbA()).schemaVersion()), 0, 2, "1.0.3"}));

    std::vector<BackupProgressEvent> events;
    bool opened = false;
    // The counts callback must run before any progress event; the opened flag checks that order.
    const BackupImportResult result = stageBackup(
        file, kPassword, m_accountB, [&](const BackupProgressEvent& e) {
            EXPECT_TRUE(opened) << "the counts come before the first event";
            events.push_back(e);
        },
        [&](const BackupImportResult& counts) {
            opened = true;
            EXPECT_EQ(counts, (BackupImportResult{0, 2}));
        });
    EXPECT_EQ(result, (BackupImportResult{0, 2}));
    EXPECT_THAT(events, ElementsAre(BackupProgressEvent{"import_db", 0, dbSize, ""},
                                    BackupProgressEvent{"import_db", dbSize, dbSize, ""},
                                    BackupProgressEvent{"import_recording", 0, 44 + 3000 * 32, "m1.wav"},
                                    BackupProgressEvent{"import_recording", 0, 44 + 100 * 32, "m2.wav"}));
    // Staging only marks B as ready. B's own settings and recording stay until applyStagedRestore.
    EXPECT_TRUE(isRestoreReady(m_accountB));
    EXPECT_EQ(settingsOf(dbB()), (std::map<std::string, std::string>{{"theme", "亮色"}})) << "not before the restart";
    EXPECT_TRUE(pathExists(recordingPathOf(m_accountB, "local")));

    // applyStagedRestore acts as B's next start.
    applyStagedRestore(dbB());
    // A's settings replace B's, but A's login keys are dropped.
    EXPECT_EQ(settingsOf(dbB()),
              (std::map<std::string, std::string>{{"close_behavior", "tray"}, {"theme", "暗色"}}))
        << "the settings come over, the login stays behind";
    EXPECT_EQ(namesIn(recordingsFolderOf(m_accountB)), namesIn(recordingsFolderOf(m_accountA)));
    for (const char* id : {"m1", "m2"})
        EXPECT_EQ(test::recordingWav(m_accountB, id), test::recordingWav(m_accountA, id)) << id;
    EXPECT_EQ(listRecordingFiles(m_accountB), listRecordingFiles(m_accountA)) << "sizes and times kept";
    // Nothing from the staging is left in B after the apply.
    EXPECT_THAT(namesIn(m_accountB), ElementsAre("confera.db", "recordings"));

    const Bytes restored = readBytes(dbB());
    const std::string token = "secret-token-of-a";
    // The search runs over the raw file, so leftovers in free pages would be found too.
    EXPECT_EQ(std::search(restored.begin(), restored.end(), token.begin(), token.end()), restored.end())
        << "not even in free pages";
}

TEST_F(BackupFileTest, TheMeetingCountComesFromTheMeetingsTable)
{
    {
        Database db(dbA());
        // Three meetings of different statuses; all of them are counted, not only ended ones.
        db.exec("INSERT INTO meetings (id, title, status, source, started_at_ms, resume_count, title_generated,"
                " reserved_flag, position_ms) VALUES ('a', '', 'ended', 'live', 1, 0, 0, 0, 0),"
                " ('b', '', 'ended', 'live', 2, 0, 0, 0, 0), ('c', '', 'planned', 'live', 3, 0, 0, 0, 0);");
    }
    const std::string file = m_root / "backup.cfb";
    exportA(file);
    // The preview and the import counts both report 3 meetings, and the import also reports 2
    // recordings.
    EXPECT_EQ(readBackupPreview(file, kPassword).meetingCount, 3u);
    EXPECT_EQ(stageIntoB(file), (BackupImportResult{3, 2}));
    applyStagedRestore(dbB());
    const Database restored(dbB());
    Statement count(restored, "SELECT count(*) FROM meetings;");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), 3);
}

TEST_F(BackupFileTest, TheHeaderCarriesTheCostAndAFreshSalt)
{
    // Both exports use the same cost, so only their random fields can differ.
    exportA(m_root / "one.cfb", {2, 16384});
    exportA(m_root / "two.cfb", {2, 16384});
    const Bytes one = readBytes(m_root / "one.cfb");
    const Bytes two = readBytes(m_root / "two.cfb");
    // decodeHeader is given the whole file but reads only its fixed header.
    const BackupHeader header = decodeHeader(one.data(), one.size());
    // The first 8 bytes are the magic text.
    EXPECT_EQ(std::string(one.begin(), one.begin() + 8), "CFBACKUP");
    EXPECT_EQ(header.formatVersion, 1u);
    EXPECT_EQ(header.kdfAlgorithm, 2u);
    EXPECT_EQ(header.kdf.opsLimit, 2u);
    EXPECT_EQ(header.kdf.memLimit, 16384u);
    // Each export draws a new salt and a new stream header.
    EXPECT_NE(header.salt, decodeHeader(two.data(), two.size()).salt);
    EXPECT_NE(header.streamHeader, decodeHeader(two.data(), two.size()).streamHeader);
    const std::string theme = "暗色";
    // The theme text is not found anywhere in the file, because everything after the header is
    // encrypted.
    EXPECT_EQ(std::search(one.begin(), one.end(), theme.begin(), theme.end()), one.end()) << "nothing in clear";
}

TEST_F(BackupFileTest, TheSnapshotIsTheStateWhenItWasTaken)
{
    ExportSnapshot snapshot = snapshotA();
    // The path is kept so the test can check that the folder goes away when the snapshot is
    // dropped.
    const std::string snapshotFolder = snapshot.folder->path();
    // Changes after the snapshot: a new setting, one recording deleted.
    test::putSettings(dbA(), {{"later", "1"}});
    // m2 is kept in memory before it is deleted, to compare with what the restore brings back.
    const Bytes m2 = test::recordingWav(m_accountA, "m2");
    ASSERT_TRUE(removeFile(recordingPathOf(m_accountA, "m2")));

    const std::string file = m_root / "backup.cfb";
    // The export writes from the snapshot taken before the changes.
    writeBackupFile(snapshot, file, records(), kPassword, {kUserA, "", 1}, kFastKdf, [](const BackupProgressEvent&) {});
    // Replacing the snapshot with an empty one removes its folder.
    snapshot = ExportSnapshot{};
    EXPECT_FALSE(pathExists(snapshotFolder));

    stageIntoB(file);
    applyStagedRestore(dbB());
    EXPECT_EQ(settingsOf(dbB()).count("later"), 0u);
    EXPECT_EQ(test::recordingWav(m_accountB, "m2"), m2);
}

TEST_F(BackupFileTest, AFailedExportLeavesNoFile)
{
    try {
        // A target in a missing folder fails with INTERNAL_ERROR and the message asking for
        // another location.
        exportA(m_root / "missing/backup.cfb");
        ADD_FAILURE() << "exported into a missing folder";
    } catch (const CoreError& e) {
        EXPECT_EQ(e.wireCode(), "INTERNAL_ERROR");
        EXPECT_STREQ(e.what(), "无法写入所选文件夹，请选择其他位置");
    }
    createPrivateFolder(m_root / "taken");
    // A target that is an existing folder is refused, and nothing is written into it.
    EXPECT_THROW(exportA(m_root / "taken"), CoreError);
    EXPECT_THAT(namesIn(m_root / "taken"), IsEmpty());

    // A recording cut short while the export runs, after it was read
    // through.
    ExportSnapshot snapshot = snapshotA();
    // The truncation happens as the database stage starts, after the verify step has already read
    // m1 in full, so only the later copy can notice it.
    EXPECT_EQ(backupErrorCode([&] {
                  writeBackupFile(snapshot, m_root / "backup.cfb", records(), kPassword, {}, kFastKdf,
                                  [&](const BackupProgressEvent& event) {
                                      if (event.stage == "db" && event.processedBytes == 0) {
                                          ASSERT_EQ(::truncate(recordingPathOf(m_accountA, "m1").c_str(), 100), 0);
                                      }
                                  });
              }),
              "INTERNAL_ERROR");
    // Neither the backup nor any temporary file is left in the root.
    EXPECT_THAT(namesIn(m_root.path()), ElementsAre("a", "b", "taken"));
    // No partial-file record remains after the failed export.
    EXPECT_THAT(namesIn(records()), IsEmpty()) << "no record of a finished export";
}

TEST_F(BackupFileTest, ALaterImportReplacesOneNotAppliedYet)
{
    exportA(m_root / "first.cfb");
    test::putSettings(dbA(), {{"theme", "第二次"}});
    exportA(m_root / "second.cfb");
    stageIntoB(m_root / "first.cfb");
    stageIntoB(m_root / "second.cfb");
    // A single .restore-ready entry: the second staging replaced the first.
    EXPECT_THAT(namesIn(m_accountB), ElementsAre(".restore-ready", "confera.db", "recordings"));
    applyStagedRestore(dbB());
    // The apply brings in the later backup's theme.
    EXPECT_EQ(settingsOf(dbB()).at("theme"), "第二次");
}

// A header is read before anything authenticates it: its cost may be at
// most twice what the writer asks for.
TEST(BackupHeaderTest, AsksForAtMostTwiceTheWritersCost)
{
    // Cost limits come from the header before anything authenticates it.
    const KdfParams writer = KdfParams::moderate();
    const struct {
        const char* name;
        std::uint64_t ops;
        std::uint64_t mem;
        bool accepted;
    } cases[] = {
        {"the writer's", writer.opsLimit, writer.memLimit, true},
        {"twice the writer's", 2 * writer.opsLimit, 2 * writer.memLimit, true},
        {"one operation more", 2 * writer.opsLimit + 1, writer.memLimit, false},
        {"one byte more", writer.opsLimit, 2 * writer.memLimit + 1, false},
        {"32 operations and 1 GiB", 32, 1ull << 30, false},
        {"no operations", 0, writer.memLimit, false},
    };
    // Up to twice the writer's moderate cost is accepted in operations and in memory. One more of
    // either, a large fixed cost, or zero operations is refused with WRONG_PASSWORD, the same code
    // a wrong password gets.
    for (const auto& c : cases) {
        // Only the cost is set; the other header fields keep their defaults.
        BackupHeader header;
        header.kdf = {c.ops, c.mem};
        const EncodedHeader bytes = encodeHeader(header);
        const std::string code = backupErrorCode([&] { decodeHeader(bytes.data(), bytes.size()); });
        EXPECT_EQ(code, c.accepted ? "none" : "WRONG_PASSWORD") << c.name;
    }
}

// The plain image of a database made and changed by `change`, as a backup
// carries it.
Bytes databaseBytes(const std::string& path, const std::function<void(Database&)>& change)
{
    // The plain copy is attached as an empty file, because the attach opens existing files only.
    const std::string plain = path + ".plain";
    // The attach opens existing files only.
    writeBytes(plain, {});
    {
        Database db(path);
        change(db);
        // An empty KEY makes the attached copy unencrypted.
        db.exec(("ATTACH DATABASE '" + plain + "' AS plain KEY '';").c_str());
        db.exec("SELECT sqlcipher_export('plain');");
        // The schema version is written onto the copy explicitly, so the plain image reports the
        // same version as its source.
        db.exec(("PRAGMA plain.user_version = " + std::to_string(db.schemaVersion()) + ";").c_str());
        db.exec("DETACH DATABASE plain;");
    }
    return readBytes(plain);
}

// A crafted database, the schema version its manifest claims, and the message the import must
// refuse it with.
struct StagedDatabaseCase {
    const char* name;
    std::function<Bytes(const std::string& scratch)> database;
    std::uint32_t manifestVersion;
    const char* message;
};

void PrintTo(const StagedDatabaseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Message for a database that is damaged or not one the core accepts.
constexpr char kUnusable[] = "备份中的数据库已损坏或不完整";
// Message for a backup made by a newer app version.
constexpr char kNewer[] = "备份文件来自更新版本的应用，请升级后再导入";

class StagedDatabaseTest : public BackupFileTest, public testing::WithParamInterface<StagedDatabaseCase> {};

// An authenticated backup is still refused when its database would not
// do: the account keeps its data.
TEST_P(StagedDatabaseTest, IsRefusedAndNothingChanges)
{
    // The crafted backup is encrypted with the right password, so it passes authentication and
    // only the database checks can refuse it.
    const std::string file = m_root / "crafted.cfb";
    createPrivateFolder(m_root / "scratch");
    test::writeBackupHolding(file, kPassword, GetParam().database(m_root / "scratch"), GetParam().manifestVersion);
    // Snapshot of B's tree, compared again after an apply that should find nothing staged.
    const auto before = treeOf(m_accountB);
    try {
        stageIntoB(file);
        ADD_FAILURE() << "staged";
    } catch (const CoreError& e) {
        // All of these cases share IMPORT_VALIDATION; the message tells a damaged database from a
        // newer one.
        EXPECT_EQ(e.wireCode(), "IMPORT_VALIDATION");
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_FALSE(isRestoreReady(m_accountB));
    EXPECT_THAT(namesIn(m_accountB), ElementsAre("confera.db", "recordings"));
    // An apply after the refusal must leave B exactly as it was.
    applyStagedRestore(dbB());
    EXPECT_EQ(treeOf(m_accountB), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StagedDatabaseTest,
    testing::Values(
        StagedDatabaseCase{"Empty", [](const std::string&) { return Bytes{}; }, 2, kUnusable},
        StagedDatabaseCase{"NotADatabase", [](const std::string&) { return Bytes(8192, 0x5a); }, 2, kUnusable},
        StagedDatabaseCase{"NoSchema",
                           [](const std::string& scratch) {
                               // A valid SQLite file with schema version 2 but no tables.
                               const std::string path = scratch + "/bare.db";
                               sqlite3* db = nullptr;
                               sqlite3_open(path.c_str(), &db);
                               sqlite3_exec(db, "PRAGMA user_version = 2;", nullptr, nullptr, nullptr);
                               sqlite3_close(db);
                               return readBytes(path);
                           },
                           2, kUnusable},
        StagedDatabaseCase{"MissingTable",
                           [](const std::string& scratch) {
                               return databaseBytes(scratch + "/missing.db",
                                                    [](Database& db) { db.exec("DROP TABLE telemetry_events;"); });
                           },
                           2, kUnusable},
        StagedDatabaseCase{"DamagedPage",
                           [](const std::string& scratch) {
                               Bytes bytes = databaseBytes(scratch + "/damaged.db", [](Database& db) {
                                   // 400 settings of 200 bytes spread the data over many pages, so
                                   // the middle page holds some of it.
                                   for (int i = 0; i < 400; ++i)
                                       writeSetting(db, "key-" + std::to_string(i), std::string(200, 'v'));
                               });
                               const std::size_t page = 4096;
                               // Rounds down to a page boundary at the middle. For example, a
                               // 409600-byte file gives 50 × 4096 = 204800.
                               const std::size_t middle = bytes.size() / page / 2 * page;
                               std::fill(bytes.begin() + static_cast<long>(middle),
                                         bytes.begin() + static_cast<long>(middle + page), 0x5a);
                               return bytes;
                           },
                           2, kUnusable},
        // Schema objects of the file's own would run inside the core's
        // statements on the account's data after the restore.
        StagedDatabaseCase{"ExtraTrigger",
                           [](const std::string& scratch) {
                               return databaseBytes(scratch + "/trigger.db", [](Database& db) {
                                   db.exec("CREATE TRIGGER wipe_meetings AFTER INSERT ON meeting_notes"
                                           " BEGIN DELETE FROM meetings; END;");
                               });
                           },
                           2, kUnusable},
        StagedDatabaseCase{"ChangedTrigger",
                           [](const std::string& scratch) {
                               return databaseBytes(scratch + "/changed.db", [](Database& db) {
                                   db.exec("DROP TRIGGER meetings_drop_chat;"
                                           "CREATE TRIGGER meetings_drop_chat AFTER DELETE ON meetings"
                                           " BEGIN DELETE FROM meeting_notes; END;");
                               });
                           },
                           2, kUnusable},
        StagedDatabaseCase{"ExtraView",
                           [](const std::string& scratch) {
                               return databaseBytes(scratch + "/view.db", [](Database& db) {
                                   db.exec("CREATE VIEW every_setting AS SELECT * FROM settings;");
                               });
                           },
                           2, kUnusable},
        StagedDatabaseCase{"ExtraIndex",
                           [](const std::string& scratch) {
                               return databaseBytes(scratch + "/index.db", [](Database& db) {
                                   db.exec("CREATE UNIQUE INDEX one_title ON meetings (title);");
                               });
                           },
                           2, kUnusable},
        StagedDatabaseCase{"ExtraTable",
                           [](const std::string& scratch) {
                               return databaseBytes(scratch + "/table.db", [](Database& db) {
                                   db.exec("CREATE TABLE stowaway (payload BLOB);");
                               });
                           },
                           2, kUnusable},
        StagedDatabaseCase{"NewerDatabase",
                           [](const std::string& scratch) {
                               return databaseBytes(scratch + "/newer.db",
                                                    [](Database& db) { db.exec("PRAGMA user_version = 999;"); });
                           },
                           2, kNewer},
        StagedDatabaseCase{"NewerSummary",
                           [](const std::string& scratch) {
                               return databaseBytes(scratch + "/current.db", [](Database&) {});
                           },
                           999, kNewer}),
    [](const testing::TestParamInfo<StagedDatabaseCase>& param) { return std::string(param.param.name); });

// A crafted backup whose database matches this version's schema is staged and restored like an
// exported one.
TEST_F(BackupFileTest, ADatabaseOfThisVersionInACraftedBackupIsRestored)
{
    createPrivateFolder(m_root / "scratch");
    // The database is made through the core's own Database, so it has the current schema plus one
    // setting.
    const Bytes database = databaseBytes(m_root / "scratch/good.db", [](Database& db) { writeSetting(db, "theme", "暗色"); });
    test::writeBackupHolding(m_root / "good.cfb", kPassword, database, 2);
    EXPECT_EQ(readBackupPreview(m_root / "good.cfb", kPassword).schemaVersion, 2u);
    stageIntoB(m_root / "good.cfb");
    applyStagedRestore(dbB());
    EXPECT_EQ(settingsOf(dbB()), (std::map<std::string, std::string>{{"theme", "暗色"}}));
}

// Why an import failed is kept with its meeting, so a restore brings it
// along for the screens that show the import.
TEST_F(BackupFileTest, AFailedImportKeepsItsReasonThroughARestore)
{
    createPrivateFolder(m_root / "scratch");
    const std::string meetingId = newUuidV4();
    const Bytes database = databaseBytes(m_root / "scratch/failed.db", [&meetingId](Database& db) {
        Meeting meeting{};
        meeting.id = meetingId;
        meeting.status = MeetingStatus::importing;
        meeting.source = "imported";
        meeting.startedAtMs = 1'700'000'000'000;
        writeMeeting(db, meeting);
        markImportFailed(db, meetingId, "未检测到语音", meeting.startedAtMs + 5000);
    });
    // The manifest claims the latest schema version, the same version the database was made with.
    test::writeBackupHolding(m_root / "failed.cfb", kPassword, database,
                             static_cast<std::uint32_t>(latestSchemaVersion()));
    stageIntoB(m_root / "failed.cfb");
    applyStagedRestore(dbB());
    const Database restored(dbB());
    // The import failure, with its reason, survives the restore as a stored record.
    const std::vector<ImportFailure> failures = storedImportFailures(restored);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].meetingId, meetingId);
    EXPECT_EQ(failures[0].reason, "未检测到语音");
}

// The login stays on the computer it was made on, whichever way it got
// into a file: a crafted backup carrying one does not log this computer in
// to another account after the restore.
TEST_F(BackupFileTest, ALoginInACraftedBackupIsNotRestored)
{
    createPrivateFolder(m_root / "scratch");
    const Bytes database = databaseBytes(m_root / "scratch/login.db", [](Database& db) {
        // The login keys sit in the crafted file itself, not only in an exported one.
        writeSetting(db, "theme", "暗色");
        writeSetting(db, "core.auth_token", "token-of-someone-else");
        writeSetting(db, "core.auth_user_id", kUserA);
        writeSetting(db, "core.auth_expires_at", "1900000000");
    });
    test::writeBackupHolding(m_root / "login.cfb", kPassword, database, 2);
    stageIntoB(m_root / "login.cfb");
    applyStagedRestore(dbB());
    // Only the theme remains after the restore.
    EXPECT_EQ(settingsOf(dbB()), (std::map<std::string, std::string>{{"theme", "暗色"}}));
}

// Every version's schema comes from the migrations, so a backup of the
// first version is brought up to date and matches a fresh one.
TEST_F(BackupFileTest, ADatabaseOfTheFirstVersionInACraftedBackupIsBroughtUpToDateAndRestored)
{
    // A hand-made version 1 database: a settings table and user_version 1, with nothing else.
    const std::string path = m_root / "first.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                           "INSERT INTO settings VALUES ('theme', '暗色');"
                           "PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    test::writeBackupHolding(m_root / "first.cfb", kPassword, readBytes(path), 1);
    stageIntoB(m_root / "first.cfb");
    applyStagedRestore(dbB());
    EXPECT_EQ(settingsOf(dbB()), (std::map<std::string, std::string>{{"theme", "暗色"}}));
    // The migrations lifted the restored database to the latest schema.
    EXPECT_EQ(Database(dbB()).schemaVersion(), latestSchemaVersion());
}

// A manifest is only authenticated, not true: a database it says is larger
// than the whole file is a damaged file, not a request for that memory.
TEST_F(BackupFileTest, AManifestClaimingMoreThanTheFileHoldsIsADamagedFile)
{
    createPrivateFolder(m_root / "scratch");
    const Bytes database = databaseBytes(m_root / "scratch/claimed.db", [](Database&) {});
    const auto before = treeOf(m_accountB);
    // Two claimed sizes, 2^62 and the largest 64-bit value, both far beyond the file.
    for (const std::uint64_t claimed : {std::uint64_t{1} << 62, std::numeric_limits<std::uint64_t>::max()}) {
        const std::string file = m_root / "claimed.cfb";
        test::writeBackupHolding(file, kPassword, database, 2, claimed);
        try {
            stageIntoB(file);
            ADD_FAILURE() << "staged a database of " << claimed << " bytes";
        } catch (const CoreError& e) {
            // An impossible size is reported with the damaged-file code, the same as a wrong
            // password.
            EXPECT_EQ(e.wireCode(), "WRONG_PASSWORD") << claimed;
            EXPECT_STREQ(e.what(), "备份密码错误或备份文件已损坏") << claimed;
        } catch (const std::exception& e) {
            ADD_FAILURE() << claimed << ": " << e.what();
        }
        // The preview refuses the same file with the same code.
        EXPECT_EQ(backupErrorCode([&] { readBackupPreview(file, kPassword); }), "WRONG_PASSWORD") << claimed;
        EXPECT_FALSE(isRestoreReady(m_accountB));
        EXPECT_THAT(namesIn(m_accountB), ElementsAre("confera.db", "recordings"));
    }
    applyStagedRestore(dbB());
    EXPECT_EQ(treeOf(m_accountB), before);
}

// A disk that fills while the restore is staged fails the import and
// leaves the account as it was; with space again the same file restores.
TEST_F(BackupFileTest, AFullDiskWhileStagingLeavesTheAccountAsItWas)
{
    const std::string file = m_root / "full.cfb";
    exportA(file);
    const auto before = treeOf(m_accountB);
    for (const DiskFault fault : {DiskFault::full, DiskFault::noSpaceIoError}) {
        // False means the disk-fault seam is not available in this build.
        ASSERT_TRUE(setSimulatedDiskFault(fault)) << "are the test hooks on?";
        std::string failure = "none";
        try {
            stageIntoB(file);
        } catch (const std::exception& e) {
            // A full disk is recognised through storageFailureOf. Any other failure keeps its own
            // text, so it shows up in the expectation.
            failure = storageFailureOf(e) == StorageFailure::diskFull ? "disk full" : e.what();
        }
        // The fault is cleared before the checks, so a failure cannot leave the disk full for
        // later tests.
        setSimulatedDiskFault(DiskFault::none);
        EXPECT_EQ(failure, "disk full") << static_cast<int>(fault);
        EXPECT_FALSE(isRestoreReady(m_accountB));
        EXPECT_THAT(namesIn(m_accountB), ElementsAre("confera.db", "recordings"));
    }
    applyStagedRestore(dbB());
    EXPECT_EQ(treeOf(m_accountB), before);
    // With space again, the same file stages and restores.
    stageIntoB(file);
    applyStagedRestore(dbB());
    EXPECT_EQ(test::recordingWav(m_accountB, "m1"), test::recordingWav(m_accountA, "m1"));
}

TEST_F(BackupFileTest, APreviewOfABackupFromANewerVersionSaysSo)
{
    // The content is not a database; schema version 999 alone is enough to refuse it as newer.
    test::writeBackupHolding(m_root / "newer.cfb", kPassword, Bytes(100, 1), 999);
    try {
        readBackupPreview(m_root / "newer.cfb", kPassword);
        ADD_FAILURE() << "previewed";
    } catch (const CoreError& e) {
        EXPECT_EQ(e.wireCode(), "IMPORT_VALIDATION");
        EXPECT_STREQ(e.what(), kNewer);
    }
}

// A name, a change to the good file's bytes, the expected code, and the password used to read the
// result.
struct DamageCase {
    const char* name;
    std::function<Bytes(Bytes, const std::vector<Message>&)> damage;
    const char* code;
    const char* password = kPassword;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes flip(Bytes file, std::size_t at)
{
    // Flips the lowest bit of one byte; at() fails for a position outside the file.
    file.at(at) ^= 0x01;
    return file;
}

Bytes cut(Bytes file, std::size_t size)
{
    file.resize(size);
    return file;
}

// Swaps two adjacent frames: everything before a, then b, then a, then everything after b. This
// holds only when b directly follows a.
Bytes swapMessages(const Bytes& file, const std::vector<Message>& m, std::size_t a, std::size_t b)
{
    Bytes out(file.begin(), file.begin() + static_cast<long>(m[a].offset));
    const auto append = [&](const Message& msg) {
        out.insert(out.end(), file.begin() + static_cast<long>(msg.offset), file.begin() + static_cast<long>(msg.offset + msg.size));
    };
    append(m[b]);
    append(m[a]);
    out.insert(out.end(), file.begin() + static_cast<long>(m[b].offset + m[b].size), file.end());
    return out;
}

class BackupDamageTest : public BackupFileTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(BackupDamageTest, IsRefusedAndNothingChanges)
{
    const std::string good = m_root / "good.cfb";
    exportA(good);
    const Bytes original = readBytes(good);
    // The file's own frames, before the database chunks are merged into one span.
    const std::vector<Message> chunks = messagesOf(original);
    // Manifest, the database in as many chunks as the schema needs, m1 in
    // two chunks, m2, the closing message.
    ASSERT_GE(chunks.size(), 6u);
    // The last frame ends exactly at the end of the file, with no stray bytes.
    ASSERT_EQ(chunks.back().offset + chunks.back().size, original.size());
    // The cases see the database's chunks as one span, so the damaged spots
    // follow the file's layout as the schema grows.
    const std::size_t databaseChunks = chunks.size() - 5;
    // The merged database span starts at the first database chunk, with size 0, and grows to cover
    // all of them.
    std::vector<Message> messages{chunks[0], Message{chunks[1].offset, 0}};
    for (std::size_t i = 1; i <= databaseChunks; ++i)
        messages[1].size += chunks[i].size;
    messages.insert(messages.end(), chunks.begin() + static_cast<long>(1 + databaseChunks), chunks.end());
    // Indices from here: 0 manifest, 1 database, 2 and 3 m1's chunks, 4 m2, 5 closing message.
    ASSERT_EQ(messages.size(), 6u);

    const std::string damaged = m_root / "damaged.cfb";
    writeBytes(damaged, GetParam().damage(original, messages));
    const auto before = treeOf(m_accountB);

    // The preview and the staging must refuse with the same code.
    EXPECT_EQ(backupErrorCode([&] { readBackupPreview(damaged, GetParam().password); }), GetParam().code);
    EXPECT_EQ(backupErrorCode([&] { stageIntoB(damaged, GetParam().password); }), GetParam().code);
    EXPECT_EQ(treeOf(m_accountB), before);
    EXPECT_THAT(namesIn(m_accountB), ElementsAre("confera.db", "recordings"));
    applyStagedRestore(dbB());
    EXPECT_EQ(treeOf(m_accountB), before);
}

using M = const std::vector<Message>&;

// A file that is not a backup, or that has a newer format number, gets IMPORT_VALIDATION. Every
// other change, whether a cut, a flipped bit, a reorder, a repeat or an extra byte, fails
// authentication and gets WRONG_PASSWORD, the same code as a wrong password.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupDamageTest,
    testing::Values(
        DamageCase{"WrongPassword", [](Bytes f, M) { return f; }, "WRONG_PASSWORD", "correct horse 电池!"},
        DamageCase{"EmptyPassword", [](Bytes f, M) { return f; }, "WRONG_PASSWORD", ""},
        DamageCase{"EmptyFile", [](Bytes, M) { return Bytes{}; }, "IMPORT_VALIDATION"},
        DamageCase{"NotABackup", [](Bytes, M) { return Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}; },
                   "IMPORT_VALIDATION"},
        DamageCase{"FlippedMagic", [](Bytes f, M) { return flip(f, 0); }, "IMPORT_VALIDATION"},
        DamageCase{"NewerFormat", [](Bytes f, M) { f[8] = 2; return f; }, "IMPORT_VALIDATION"},
        DamageCase{"CutInTheHeader", [](Bytes f, M) { return cut(f, 40); }, "WRONG_PASSWORD"},
        DamageCase{"CutAfterTheHeader", [](Bytes f, M) { return cut(f, kBackupHeaderSize); }, "WRONG_PASSWORD"},
        DamageCase{"CutInTheManifest", [](Bytes f, M m) { return cut(f, m[0].offset + 10); }, "WRONG_PASSWORD"},
        DamageCase{"CutInAChunk", [](Bytes f, M m) { return cut(f, m[2].offset + 1000); }, "WRONG_PASSWORD"},
        DamageCase{"CutBeforeTheFinalMessage", [](Bytes f, M m) { return cut(f, m[5].offset); }, "WRONG_PASSWORD"},
        DamageCase{"CutAfterAChunk", [](Bytes f, M m) { return cut(f, m[3].offset); }, "WRONG_PASSWORD"},
        DamageCase{"OneByteShort", [](Bytes f, M) { return cut(f, f.size() - 1); }, "WRONG_PASSWORD"},
        DamageCase{"TrailingByte", [](Bytes f, M) { f.push_back(0); return f; }, "WRONG_PASSWORD"},
        DamageCase{"FlippedKdfAlgorithm", [](Bytes f, M) { return flip(f, 12); }, "WRONG_PASSWORD"},
        DamageCase{"FlippedOpsLimit", [](Bytes f, M) { return flip(f, 17); }, "WRONG_PASSWORD"},
        DamageCase{"HugeMemLimit", [](Bytes f, M) { f[31] = 0x40; return f; }, "WRONG_PASSWORD"},
        DamageCase{"FlippedSalt", [](Bytes f, M) { return flip(f, 40); }, "WRONG_PASSWORD"},
        DamageCase{"FlippedStreamHeader", [](Bytes f, M) { return flip(f, 60); }, "WRONG_PASSWORD"},
        DamageCase{"FlippedManifest", [](Bytes f, M m) { return flip(f, m[0].offset + 9); }, "WRONG_PASSWORD"},
        DamageCase{"FlippedLength", [](Bytes f, M m) { return flip(f, m[1].offset); }, "WRONG_PASSWORD"},
        DamageCase{"FlippedDatabaseByte", [](Bytes f, M m) { return flip(f, m[1].offset + m[1].size / 2); },
                   "WRONG_PASSWORD"},
        DamageCase{"FlippedRecordingByte", [](Bytes f, M m) { return flip(f, m[3].offset + 500); }, "WRONG_PASSWORD"},
        DamageCase{"FlippedLastByte", [](Bytes f, M) { return flip(f, f.size() - 1); }, "WRONG_PASSWORD"},
        DamageCase{"ReorderedChunks", [](Bytes f, M m) { return swapMessages(f, m, 2, 3); }, "WRONG_PASSWORD"},
        DamageCase{"ReorderedRecordings", [](Bytes f, M m) { return swapMessages(f, m, 3, 4); }, "WRONG_PASSWORD"},
        DamageCase{"RepeatedChunk",
                   [](Bytes f, M m) {
                       // A copy of m1's first chunk is inserted before its second, so a chunk
                       // appears twice in a row.
                       Bytes out(f.begin(), f.begin() + static_cast<long>(m[3].offset));
                       out.insert(out.end(), f.begin() + static_cast<long>(m[2].offset),
                                  f.begin() + static_cast<long>(m[2].offset + m[2].size));
                       out.insert(out.end(), f.begin() + static_cast<long>(m[3].offset), f.end());
                       return out;
                   },
                   "WRONG_PASSWORD"}),
    [](const testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace cfcore
