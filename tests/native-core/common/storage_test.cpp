// The encrypted storage: the master key and its key file, databases that
// hold nothing readable on disk, the one-time encryption of plain databases
// and the refusal of a wrong key.

#include <algorithm>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "account/identity_store.h"
#include "common/database.h"
#include "common/file_ops.h"
#include "common/partial_file.h"
#include "common/storage_keys.h"
#include "recordings/recording_cipher.h"
#include "recordings/recording_store.h"
#include "settings/settings_store.h"
#include "store/meeting_store.h"
#include "support/backup_fixtures.h"
#include "support/schema_rewind.h"
#include "support/storage_scan.h"

namespace cfcore {
namespace {

using test::Bytes;
using test::TempFolder;
using testing::HasSubstr;

// Tests the encrypted storage, with a fresh temp root for each test. masterKeyOf keeps the master
// key in a key file with mode 0600, in a folder with mode 0700, and derives different keys per
// account and per purpose. Database keeps nothing readable on disk and encrypts a plain database
// once, taking its WAL rows along. A failure at any named step leaves the plain file as it was, a
// wrong key is refused with the file unchanged, and a lost key file is an error. Recordings are
// encrypted in place, and exportRecordingFile refuses damaged or foreign files. The step hook
// injects failures, and SetUp and TearDown clear it and the loaded keys, so nothing carries over
// between tests.
constexpr char kTranscript[] = "STORAGE-MARKER 项目预算下周定稿";
// The token and the phone number are written as an auth setting and an identity, so the scan for
// readable text covers them too.
constexpr char kToken[] = "tok-4f1c9a0e7b2d4c55a1e3";
constexpr char kPhone[] = "13912345678";

// Returns only the permission bits; if stat fails, st stays zeroed and the result is 0.
mode_t modeOf(const std::string& path)
{
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// A plain SQLite database as the core wrote them before, in WAL mode with
// the last rows still in the WAL as a process that ended without closing
// it leaves them.
void writePlainDatabase(const std::string& path, int rows)
{
    namespace fs = std::filesystem;
    // Builds the database at a side path and copies it, because closing the connection would
    // checkpoint the WAL into the main file.
    fs::create_directories(fs::path(path).parent_path());
    const std::string original = path + ".original";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
    // With wal_autocheckpoint=0, every insert stays in the WAL. user_version=2 makes an open
    // migrate the database, which the check of the latest schema version relies on.
    std::string sql = "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                      "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                      "CREATE TABLE telemetry_events (id INTEGER PRIMARY KEY AUTOINCREMENT, recorded_at_ms INTEGER NOT NULL,"
                      " event TEXT NOT NULL, dims TEXT NOT NULL, count INTEGER NOT NULL, app_version TEXT NOT NULL,"
                      " anon_id TEXT NOT NULL); PRAGMA user_version=2;";
    for (int i = 0; i < rows; ++i)
        sql += "INSERT INTO settings VALUES ('note." + std::to_string(i) + "', '" + kTranscript + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // The main file and its WAL are copied while the connection is still open, so the copy holds
    // the rows only in its WAL.
    fs::copy_file(original, path);
    fs::copy_file(original + "-wal", path + "-wal");
    sqlite3_close(db);
    fs::remove(original);
    fs::remove(original + "-wal");
    fs::remove(original + "-shm");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// Returns -1 when plain SQLite cannot open the file or read the table, which is how an encrypted
// file shows.
int plainRowCount(const std::string& path)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM settings;", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

int rowCount(const Database& db)
{
    Statement st(db, "SELECT count(*) FROM settings;");
    st.step();
    return static_cast<int>(st.integer(0));
}

class StorageTest : public testing::Test {
protected:
    // Loaded master keys are cached, so each test starts by forgetting them and must read or
    // create the key file itself.
    void SetUp() override { forgetLoadedMasterKeys(); }
    void TearDown() override
    {
        setDatabaseEncryptionStepHook({});
        forgetLoadedMasterKeys();
    }

    TempFolder m_root;
    std::string m_db = m_root / "user-1/confera.db";
};

TEST_F(StorageTest, TheMasterKeyIsKeptInAPrivateKeyFileAndStaysTheSame)
{
    // The first call creates the key file; the checks that follow confirm its folder mode, file
    // mode and size.
    const StorageKey first = masterKeyOf(m_root.path());
    EXPECT_EQ(masterKeySourceOf(m_root.path()), KeySource::keyFile);
    EXPECT_EQ(modeOf(keyFolderOf(m_root.path())), 0700);
    EXPECT_EQ(modeOf(keyFilePathOf(m_root.path())), 0600);
    EXPECT_EQ(test::readBytes(keyFilePathOf(m_root.path())).size(), StorageKey::kSize);

    forgetLoadedMasterKeys();
    EXPECT_TRUE(masterKeyOf(m_root.path()) == first) << "the next start reads the same key";
    // Keys for different accounts and for different purposes must differ, so one key never opens
    // another's data.
    EXPECT_FALSE(accountDatabaseKey(m_root.path(), "a") == accountDatabaseKey(m_root.path(), "b"));
    EXPECT_FALSE(accountDatabaseKey(m_root.path(), "a") == recordingsKey(m_root.path(), "a"));
    EXPECT_FALSE(authDatabaseKey(m_root.path()) == accountDatabaseKey(m_root.path(), "a"));
}

TEST_F(StorageTest, ADatabaseHoldsNothingReadableOnDisk)
{
    {
        Database db(m_db);
        writeSetting(db, "note.1", kTranscript);
        writeSetting(db, "core.auth_token", kToken);
        // Also writes the phone into the identity store's database, which is checked below as
        // auth.db.
        IdentityStore(m_root.path()).userIdFor(kPhone, 1);
        // Still open: the rows are in the WAL now.
        test::expectNoMarkerIn(m_root.path(), {kTranscript, kToken, kPhone});
    }
    // After closing, the WAL content has been written back, and it must still be unreadable.
    test::expectNoMarkerIn(m_root.path(), {kTranscript, kToken, kPhone});
    for (const std::string& path : {m_db, m_root / "auth.db"}) {
        EXPECT_FALSE(isPlainDatabaseFile(path)) << path;
        EXPECT_EQ(plainRowCount(path), -1) << "plain SQLite cannot read " << path;
    }
    // Reopening with the same derived key reads the data back, which shows the encryption
    // round-trips.
    const Database reopened(m_db);
    EXPECT_EQ(readSetting(reopened, "note.1"), kTranscript);
    EXPECT_EQ(IdentityStore(m_root.path()).findUserId(kPhone).has_value(), true);
}

TEST_F(StorageTest, APlainDatabaseIsEncryptedOnceWithEveryRow)
{
    writePlainDatabase(m_db, 50);
    ASSERT_TRUE(isPlainDatabaseFile(m_db));
    {
        const Database db(m_db);
        // Opening the plain file converts it in place and migrates its old schema.
        EXPECT_EQ(rowCount(db), 50) << "the rows still in the WAL came along";
        EXPECT_EQ(db.schemaVersion(), latestSchemaVersion());
    }
    EXPECT_FALSE(isPlainDatabaseFile(m_db));
    test::expectNoMarkerIn(m_root.path(), {kTranscript});
    // No leftover temporary file, with "encrypting" in its name, remains beside the database.
    EXPECT_THAT(test::namesIn(m_root / "user-1"), testing::Not(testing::Contains(testing::HasSubstr("encrypting"))));
    EXPECT_EQ(modeOf(m_db), 0600);
}

TEST_F(StorageTest, AnEncryptionThatFailsHalfWayLeavesThePlainDatabaseAsItWas)
{
    // Each named step of the encryption fails in turn, each on a fresh root and plain database.
    for (const char* failingStep : {"start", "attached", "exported", "verified", "synced"}) {
        SCOPED_TRACE(failingStep);
        TempFolder root;
        const std::string db = root / "user-1/confera.db";
        writePlainDatabase(db, 20);
        setDatabaseEncryptionStepHook([failingStep](const char* step) {
            if (std::string(step) == failingStep)
                throw std::runtime_error("injected failure");
        });
        try {
            Database opened(db, accountDatabaseKey(root.path(), "user-1"));
            ADD_FAILURE() << "the failure was not reported";
        } catch (const DatabaseError& e) {
            // The refusal must carry the database's encryption error text.
            EXPECT_THAT(e.what(), HasSubstr("无法加密数据库"));
        }
        setDatabaseEncryptionStepHook({});
        // After a failure at any step, the plain file still holds all 20 rows, and no .encrypting
        // file is left.
        EXPECT_TRUE(isPlainDatabaseFile(db));
        EXPECT_EQ(plainRowCount(db), 20);
        EXPECT_EQ(test::namesIn(root / "user-1").count("confera.db.encrypting"), 0u);

        // With the hook cleared, the next open finishes the encryption that failed.
        const Database retried(db, accountDatabaseKey(root.path(), "user-1"));
        EXPECT_EQ(rowCount(retried), 20) << "the next start encrypts it";
    }
}

TEST_F(StorageTest, AWrongKeyIsRefusedAndTheFileKept)
{
    {
        Database db(m_db);
        writeSetting(db, "note.1", kTranscript);
    }
    // The file's bytes are taken before the wrong-key open, so any rewrite by the refused open
    // would show.
    const Bytes before = test::readBytes(m_db);
    try {
        Database db(m_db, accountDatabaseKey(m_root.path(), "someone-else"));
        ADD_FAILURE() << "opened with a wrong key";
    } catch (const DatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("密钥"));
    }
    EXPECT_EQ(test::readBytes(m_db), before);
}

// Imports named by their file were marked generated before: the update
// gives them their "AI" mark back only where a note named them.
TEST_F(StorageTest, AnImportNamedByItsFileLosesTheGeneratedMarkAtTheUpdate)
{
    // Both meetings are imported with titleGenerated set to 1, and only noteNamed gets a note.
    const std::string fileNamed = "0b6c1f0e-2a4d-4c8e-9f1a-3b5d7e9f1a2c";
    const std::string noteNamed = "1c7d2a1f-3b5e-4d9f-8a2b-4c6e8f0a2b3d";
    {
        const Database db(m_db);
        for (const std::string& id : {fileNamed, noteNamed}) {
            Meeting meeting{};
            meeting.id = id;
            meeting.title = id == fileNamed ? "季度复盘" : "预算评审会";
            meeting.status = id == fileNamed ? MeetingStatus::aborted : MeetingStatus::ended;
            meeting.source = "imported";
            meeting.titleGenerated = 1;
            writeMeeting(db, meeting);
        }
        Statement note(db, "INSERT INTO meeting_notes (meeting_id, content, style, updated_at_ms)"
                           " VALUES (?1, '# 纪要', 'standard', 0);");
        note.bind(1, noteNamed).run();
        // The schema is rewound and user_version set one below the latest, so the next open runs
        // the last migration on these rows.
        test::rewindMeetingsBeforeTitlePlaceholder(db);
        db.exec(("PRAGMA user_version=" + std::to_string(latestSchemaVersion() - 1) + ";").c_str());
    }
    const Database db(m_db);
    const std::optional<StoredMeeting> file = findMeeting(db, fileNamed);
    ASSERT_TRUE(file);
    // The meeting without a note loses its generated mark but is flagged as a placeholder title;
    // the noted one keeps the mark.
    EXPECT_EQ(file->meeting.titleGenerated, 0);
    EXPECT_TRUE(file->placeholderTitle) << "a note may still name it";
    const std::optional<StoredMeeting> noted = findMeeting(db, noteNamed);
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->meeting.titleGenerated, 1);
    EXPECT_FALSE(noted->placeholderTitle);
}

TEST_F(StorageTest, ALostKeyIsAnErrorNotANewEmptyStore)
{
    {
        Database db(m_db);
        writeSetting(db, "note.1", kTranscript);
    }
    forgetLoadedMasterKeys();
    // With the cached key forgotten and the key file deleted, the next load must throw rather than
    // create a new key.
    std::filesystem::remove(keyFilePathOf(m_root.path()));
    EXPECT_THROW(masterKeyOf(m_root.path()), DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(keyFilePathOf(m_root.path()))) << "no new key replaced the lost one";
}

// A WAV as recordings were kept before, with a marker in its samples.
Bytes plainWav(std::size_t samples)
{
    // A RIFF/WAVE start with a zero size field, then the marker repeated until there are 44 + 2 ×
    // samples bytes, cut to exactly that; for example, 100 samples give 244 bytes.
    Bytes wav{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    while (wav.size() < 44 + samples * 2)
        wav.insert(wav.end(), kTranscript, kTranscript + sizeof kTranscript - 1);
    wav.resize(44 + samples * 2);
    return wav;
}

TEST_F(StorageTest, APlainRecordingIsEncryptedInPlaceAndExportsAsItWas)
{
    const std::string account = m_root / "user-1";
    std::filesystem::create_directories(recordingsFolderOf(account));
    // Sizes around the 64 KiB chunks.
    const std::vector<std::size_t> sampleCounts{0, 100, 32 * 1024, 32 * 1024 + 1, 200'000};
    for (std::size_t i = 0; i < sampleCounts.size(); ++i) {
        const std::string id = "m" + std::to_string(i);
        test::writeBytes(recordingPathOf(account, id), plainWav(sampleCounts[i]));
        // Each file gets its own modified time, so the listing can show that encryption kept each
        // age.
        test::setModifiedMs(recordingPathOf(account, id), 1'000'000 + static_cast<std::int64_t>(i));
    }
    encryptPlainRecordings(account);
    // Neither the marker nor the RIFF tag may remain readable in any file under the root.
    test::expectNoMarkerIn(m_root.path(), {kTranscript, "RIFF"});

    const std::vector<RecordingInfo> listed = listRecordingFiles(account);
    ASSERT_EQ(listed.size(), sampleCounts.size());
    for (const RecordingInfo& info : listed) {
        // The index comes back out of the id, m followed by its position, because the listing's
        // order is not relied on.
        const std::size_t i = std::stoul(info.meetingId.substr(1));
        SCOPED_TRACE(info.meetingId);
        EXPECT_EQ(info.sizeBytes, 44 + sampleCounts[i] * 2) << "the plain size is listed";
        EXPECT_EQ(info.createdAtMs, 1'000'000 + static_cast<std::int64_t>(i)) << "the age is kept";
        const std::string out = m_root / "export.wav";
        exportRecordingFile(account, info.meetingId, out, partialFileRecordsOf(m_root.path()));
        EXPECT_EQ(test::readBytes(out), plainWav(sampleCounts[i]));
        std::filesystem::remove(out);
    }
}

TEST_F(StorageTest, ARecordingEncryptionThatFailsLeavesThePlainWav)
{
    const std::string account = m_root / "user-1";
    std::filesystem::create_directories(recordingsFolderOf(account));
    test::writeBytes(recordingPathOf(account, "m1"), plainWav(5000));
    // The failure is injected after the encrypted recording is written, so the plain WAV has to be
    // restored or kept.
    setDatabaseEncryptionStepHook([](const char* step) {
        if (std::string(step) == "recording-written")
            throw std::runtime_error("injected failure");
    });
    EXPECT_THROW(encryptPlainRecordings(account), DatabaseError);
    setDatabaseEncryptionStepHook({});
    EXPECT_EQ(test::readBytes(recordingPathOf(account, "m1")), plainWav(5000));
    // Only m1.wav remains, with no temporary file beside it.
    EXPECT_EQ(test::namesIn(recordingsFolderOf(account)), std::set<std::string>{"m1.wav"});
}

TEST_F(StorageTest, ADamagedOrForeignRecordingIsExportedOnlyAsFarAsItCanBeRead)
{
    const std::string account = m_root / "user-1";
    std::filesystem::create_directories(recordingsFolderOf(account));
    writeTestRecording(account, "m1", 3000);
    const Bytes good = test::readBytes(recordingPathOf(account, "m1"));
    const std::string out = m_root / "out.wav";
    // A first export of the intact file gives the reference bytes for every damage below.
    exportRecordingFile(account, "m1", out, partialFileRecordsOf(m_root.path()));
    const Bytes whole = test::readBytes(out);
    std::filesystem::remove(out);
    struct Damage {
        const char* name;
        std::function<Bytes(Bytes)> apply;
        bool refused;
        // Nothing, the audio before the damage, or all of it.
        enum { none, part, all } exported;
    };
    // Flipping a middle byte is refused with no output. Cutting 20 bytes is refused, but the audio
    // before the cut is exported. One appended byte is accepted in full. Flipping byte 8 is
    // refused with no output.
    const std::vector<Damage> damages{
        {"FlippedByte", [](Bytes b) { b[b.size() / 2] ^= 1; return b; }, true, Damage::none},
        {"Cut", [](Bytes b) { b.resize(b.size() - 20); return b; }, true, Damage::part},
        // Every record opens: the audio is all there and authentic.
        {"Appended", [](Bytes b) { b.push_back(0); return b; }, false, Damage::all},
        {"SizeChanged", [](Bytes b) { b[8] ^= 1; return b; }, true, Damage::none},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::filesystem::remove(out);
        test::writeBytes(recordingPathOf(account, "m1"), damage.apply(good));
        if (damage.refused) {
            EXPECT_THROW(exportRecordingFile(account, "m1", out, partialFileRecordsOf(m_root.path())), CoreError);
        } else {
            EXPECT_NO_THROW(exportRecordingFile(account, "m1", out, partialFileRecordsOf(m_root.path())));
        }
        // An output file exists exactly when some audio was exported.
        ASSERT_EQ(std::filesystem::exists(out), damage.exported != Damage::none);
        if (damage.exported == Damage::all) {
            EXPECT_EQ(test::readBytes(out), whole);
        }
        if (damage.exported == Damage::part) {
            const Bytes part = test::readBytes(out);
            EXPECT_GT(part.size(), 44u);
            EXPECT_LT(part.size(), whole.size());
            // Past the 44-byte header, the partial output must match the reference audio byte for
            // byte.
            EXPECT_TRUE(std::equal(part.begin() + 44, part.end(), whole.begin() + 44)) << "the audio before the damage";
        }
    }
    std::filesystem::remove(out);
    test::writeBytes(recordingPathOf(account, "m1"), good);
    std::filesystem::create_directories(m_root / "user-2/recordings");
    // The same encrypted file copied into another account must be refused under that account's
    // key, with no output left.
    std::filesystem::copy_file(recordingPathOf(account, "m1"), recordingPathOf(m_root / "user-2", "m1"));
    EXPECT_THROW(exportRecordingFile(m_root / "user-2", "m1", out, partialFileRecordsOf(m_root.path())), CoreError) << "another account's key";
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace cfcore
