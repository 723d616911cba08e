// The account database under faults of the disk below it: a full disk,
// given to SQLite for real through the test hooks' seam, ends a write with
// its own message and leaves the connection fit for the same write once
// there is space; a damaged file is told apart from a key that does not
// open it, a failed open leaves the file and its WAL as they were, and
// damage met later reads as damage.

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <sodium.h>
#include <sqlite3.h>

#include "cfcore/generated/user_texts.h"
#include "common/database.h"
#include "common/disk_fault_seam.h"
#include "common/storage_keys.h"
#include "common/wal_file.h"
#include "settings/settings_store.h"
#include "support/backup_fixtures.h"

namespace cfcore {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempFolder;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Drives the account database through faults and checks the results both through Database and
// through raw SQLite calls that bypass it. DiskSpace switches on a simulated disk fault for one
// scope, and failureOf turns a DatabaseError into its message and StorageFailure. damage and
// flipByte corrupt bytes of a file, and stateOf snapshots a file with its WAL so a test can show a
// failed open changed nothing. DamagedDatabaseTest prepares an account left with rows still in its
// WAL. DamagedWalTest extends it with a WAL of one commit per row, reading frame size and count
// from the WAL so damage can be aimed at a chosen frame.
constexpr char kDamagedOpen[] = "数据库文件已损坏，无法打开";

// Sets the fault for its lifetime and clears it in the destructor, so a failed expectation inside
// the scope cannot leave the disk full for later code; copying is deleted so the clear runs once.
// The constructor's check fails when setSimulatedDiskFault reports the test hooks are not built
// in.
class DiskSpace final {
public:
    explicit DiskSpace(DiskFault fault) { EXPECT_TRUE(setSimulatedDiskFault(fault)) << "are the test hooks on?"; }
    ~DiskSpace() { setSimulatedDiskFault(DiskFault::none); }
    DiskSpace(const DiskSpace&) = delete;
    DiskSpace& operator=(const DiskSpace&) = delete;
};

// Returns the error's text, or "(no failure)" when work returns normally. failure is written only
// for a DatabaseError, and any other exception passes through to the test.
std::string failureOf(const std::function<void()>& work, StorageFailure* failure = nullptr)
{
    try {
        work();
    } catch (const DatabaseError& e) {
        if (failure)
            *failure = e.failure();
        return e.what();
    }
    return "(no failure)";
}

struct FullDiskCase {
    const char* name;
    DiskFault fault;
    // Big enough that SQLite writes pages out before the commit, where a
    // full disk ends the transaction inside SQLite.
    std::size_t valueBytes;
};

class FullDiskTransactionTest : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskTransactionTest, AWriteOnAFullDiskSaysSoAndTheSameWriteWorksOnceThereIsSpace)
{
    TempFolder root;
    const std::string path = root / "user-1/confera.db";
    const StorageKey key = accountDatabaseKey(root.path(), "user-1");
    const std::string value(GetParam().valueBytes, 'x');
    {
        // The row is written before the fault so the test can show the failed save left it
        // unchanged.
        const Database db(path, key);
        writeSetting(db, "note", "before");
        const auto save = [&] {
            inTransaction(db, [&] {
                writeSetting(db, "note", value);
                writeSetting(db, "note.saved", "1");
            });
        };
        {
            const DiskSpace full(GetParam().fault);
            StorageFailure failure = StorageFailure::other;
            EXPECT_EQ(failureOf(save, &failure), user_texts::diskFullNotSaved);
            EXPECT_EQ(failure, StorageFailure::diskFull);
            EXPECT_FALSE(transactionActive(db)) << "nothing is left half done";
            EXPECT_EQ(readSetting(db, "note"), "before");
            EXPECT_EQ(readSetting(db, "note.saved"), std::nullopt);
        }
        // The same save on the same connection, now that DiskSpace's destructor has cleared the
        // fault, commits both rows.
        save();
        EXPECT_EQ(readSetting(db, "note"), value);
    }
    // A new connection must see both rows, so the save reached disk and not only the first
    // connection.
    const Database reopened(path, key);
    EXPECT_EQ(readSetting(reopened, "note"), value);
    EXPECT_EQ(readSetting(reopened, "note.saved"), "1");
}

// Each fault is tried with a 100-byte value, which fails at the commit, and with a 4 << 20 value,
// 4,194,304 bytes, which fails mid-transaction. The last argument names each instance after its
// name field.
INSTANTIATE_TEST_SUITE_P(Faults, FullDiskTransactionTest,
                         testing::Values(FullDiskCase{"FullAtCommit", DiskFault::full, 100},
                                         FullDiskCase{"FullMidTransaction", DiskFault::full, 4 << 20},
                                         FullDiskCase{"NoSpaceIoError", DiskFault::noSpaceIoError, 100},
                                         FullDiskCase{"NoSpaceIoErrorMidTransaction", DiskFault::noSpaceIoError,
                                                      4 << 20}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FullDiskFileTest, AFileWriteOnAFullDiskReadsAsAFullDisk)
{
    TempFolder root;
    std::string temp;
    UniqueFd file = createTempFileNextTo(root / "target", &temp);
    const std::uint8_t byte = 1;
    try {
        const DiskSpace full(DiskFault::full);
        // On a full disk writeAll raises a FileError with ENOSPC whose text is the disk-full
        // message.
        writeAll(file.get(), &byte, 1);
        ADD_FAILURE() << "the write went through";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), ENOSPC);
        EXPECT_STREQ(e.what(), user_texts::diskFullNotSaved);
        EXPECT_EQ(storageFailureOf(e), StorageFailure::diskFull);
        // failureText drops its prefix for a full disk and gives the message alone, but keeps it
        // for other errors, as the EACCES case below shows.
        EXPECT_EQ(failureText("导出失败：", e), user_texts::diskFullNotSaved);
    }
    // The same descriptor writes again once the fault is cleared.
    writeAll(file.get(), &byte, 1);
    EXPECT_EQ(failureText("导出失败：", FileError("cannot open x", EACCES)), "导出失败：cannot open x");
}

// The raw view of SQLCipher on a file, to tell where damage lies without
// the code under test.
std::string rawKeyPragma(const StorageKey& key)
{
    std::array<char, StorageKey::kSize * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), key.data(), StorageKey::kSize);
    return std::string("PRAGMA key = \"x'") + hex.data() + "'\";";
}

// Returns the first code other than SQLITE_OK, or SQLITE_OK when opening, keying and the statement
// all succeed. The connection is read-only, so probing cannot change the file. It is closed in
// every case because sqlite3_open_v2 can hand back a handle even when it fails.
int rawRead(const std::string& path, const StorageKey& key, const std::string& sql)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, rawKeyPragma(key).c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

// Returns the first column of the first row, or -1 when the statement does not prepare or yields
// no row. Failures to open or key are not checked and surface as -1.
std::int64_t rawInteger(const std::string& path, const StorageKey& key, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, rawKeyPragma(key).c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

// 4 KiB of garbage at `offset`, as a failing disk leaves it.
void damage(const std::string& path, std::int64_t offset)
{
    Bytes bytes = test::readBytes(path);
    ASSERT_LE(offset + 4096, static_cast<std::int64_t>(bytes.size()));
    for (std::int64_t i = 0; i < 4096; ++i)
        bytes[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>((i * 131 + 7) & 0xFF);
    test::writeBytes(path, bytes);
}

// Overwrites so the same target can be reused, as the probe loop does; a WAL is copied only when
// one exists.
void copyAs(const std::string& from, const std::string& to)
{
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (fs::exists(from + "-wal"))
        fs::copy_file(from + "-wal", to + "-wal", fs::copy_options::overwrite_existing);
}

// wal is empty when no WAL file exists, so a WAL appearing or vanishing also breaks equality.
struct FileState {
    Bytes database;
    std::optional<Bytes> wal;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const std::string& path)
{
    return {test::readBytes(path), fs::exists(path + "-wal") ? std::optional(test::readBytes(path + "-wal")) : std::nullopt};
}

class DamagedDatabaseTest : public testing::Test {
protected:
    // An account database of `rows` settings whose last rows are still in
    // its WAL, as a process that ended without closing it leaves them.
    std::string leftByAKilledProcess(int rows)
    {
        const std::string live = m_root / "live/confera.db";
        {
            const Database db(live, m_key);
            inTransaction(db, [&] {
                for (int i = 0; i < rows; ++i)
                    writeSetting(db, "note." + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
            });
            db.exec("PRAGMA wal_checkpoint(TRUNCATE);");
            writeSetting(db, "note.last", "still in the WAL");
            copyAs(live, m_left);
        }
        EXPECT_GT(fs::file_size(m_left + "-wal"), 0u);
        return m_left;
    }

    std::int64_t pageSize() { return rawInteger(m_left, m_key, "PRAGMA page_size;"); }

    TempFolder m_root;
    // m_root is declared before m_key and m_left, so it exists when they are built from its path.
    const StorageKey m_key = accountDatabaseKey(m_root.path(), "user-1");
    const std::string m_left = m_root / "left/confera.db";
};

TEST_F(DamagedDatabaseTest, AFailedOpenSaysWhichItIsAndLeavesTheFileAndItsWalAsTheyWere)
{
    const std::string left = leftByAKilledProcess(200);
    const std::int64_t page = pageSize();
    // SQLite numbers pages from 1, so page p begins at byte (p - 1) * page.
    const std::int64_t pages = static_cast<std::int64_t>(fs::file_size(left)) / page;
    // A later page that opening reads: one of the schema's.
    std::int64_t schemaPage = 0;
    // Each candidate page is damaged in a fresh copy. Page 1 stays intact, so user_version still
    // reads, and a page whose damage makes sqlite_master unreadable belongs to the schema. The
    // loop stops at the first such page and leaves out the last four pages of the file.
    for (std::int64_t p = 2; p + 4 <= pages && schemaPage == 0; ++p) {
        const std::string probe = m_root / "probe/confera.db";
        copyAs(left, probe);
        damage(probe, (p - 1) * page);
        if (rawRead(probe, m_key, "PRAGMA user_version;") == SQLITE_OK
            && rawRead(probe, m_key, "SELECT sql FROM sqlite_master;") != SQLITE_OK)
            schemaPage = p;
    }
    ASSERT_NE(schemaPage, 0) << "no page of the schema in the file";

    const struct {
        const char* name;
        std::int64_t damagedAt;  // -1: none
        bool rightKey;
        const char* says;
        const char* saysNot;
    } cases[] = {
        {"a key that does not fit", -1, false, "本机的数据加密密钥无法解密它的首页", kDamagedOpen},
        {"a damaged first page", 0, true, "本机的数据加密密钥无法解密它的首页", kDamagedOpen},
        {"a damaged later page", (schemaPage - 1) * page, true, kDamagedOpen, "密钥不符"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the case's index, giving each case its own folder.
        const std::string path = m_root / (std::string("case-") + std::to_string(&c - cases) + "/confera.db");
        copyAs(left, path);
        if (c.damagedAt >= 0)
            damage(path, c.damagedAt);
        const FileState before = stateOf(path);
        // The wrong key is the one derived for a different account name.
        const StorageKey key = c.rightKey ? m_key : accountDatabaseKey(m_root.path(), "someone-else");
        // Tried twice to show that a failed open leaves nothing that changes what the next attempt
        // meets.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string message = failureOf([&] { Database db(path, key); });
            EXPECT_THAT(message, HasSubstr(c.says));
            EXPECT_THAT(message, Not(HasSubstr(c.saysNot)));
            EXPECT_THAT(message, HasSubstr(path));
            EXPECT_TRUE(stateOf(path) == before) << "the failed open changed the file or its WAL";
        }
    }
    // Undamaged, the same file opens with its last row from the WAL.
    const Database db(left, m_key);
    EXPECT_EQ(readSetting(db, "note.last"), "still in the WAL");
}

TEST_F(DamagedDatabaseTest, DamageDeeperInALargerFileOpensAndReadingItSaysTheFileIsDamaged)
{
    // 2000 rows of 200 bytes span many pages, so the settings table's root page lies deeper in the
    // file. Damaging it lets the open succeed and makes the first read fail.
    const std::string path = leftByAKilledProcess(2000);
    const std::int64_t root = rawInteger(path, m_key, "SELECT rootpage FROM sqlite_master WHERE name = 'settings';");
    ASSERT_GT(root, 1);
    damage(path, (root - 1) * pageSize());

    const Database db(path, m_key);
    StorageFailure failure = StorageFailure::other;
    EXPECT_EQ(failureOf([&] { (void)readSetting(db, "note.7"); }, &failure), user_texts::databasePartlyUnreadable);
    EXPECT_EQ(failure, StorageFailure::damaged);
    // Within one transaction SQLCipher goes on with a bare "SQL logic
    // error" after the first damaged page: it reads as damage too, and the
    // transaction it ended is not rolled back a second time.
    EXPECT_EQ(failureOf([&] {
                  // The read's error is swallowed inside the transaction, the write after it
                  // fails, and inTransaction reports that failure as partly unreadable as well.
                  inTransaction(db, [&] {
                      try {
                          (void)readSetting(db, "note.7");
                      } catch (const DatabaseError&) {
                      }
                      writeSetting(db, "note.new", "x");
                  });
              }),
              user_texts::databasePartlyUnreadable);
    EXPECT_EQ(failureOf([&] {
                  // integrity_check reports damage as result rows other than ok rather than as an
                  // error, so failureOf sees no failure.
                  Statement check(db, "PRAGMA integrity_check;");
                  while (check.step())
                      EXPECT_NE(check.text(0), "ok");
              }),
              "(no failure)");
    // After the integrity check, a read fails with the text for a damaged file.
    EXPECT_THAT(failureOf([&] { (void)readSetting(db, "note.7"); }), StartsWith("数据库文件已损坏"));
}


// A WAL of one commit per row after the last checkpoint, as a process that
// was killed leaves it, and where its frames lie.
class DamagedWalTest : public DamagedDatabaseTest {
protected:
    static constexpr int kRows = 40;

    // Checkpointed first, so the WAL holds only the kRows commits below.
    std::string leftWithFrames()
    {
        const std::string live = m_root / "wal-live/confera.db";
        {
            const Database db(live, m_key);
            db.checkpoint();
            for (int i = 0; i < kRows; ++i)
                writeSetting(db, "row." + std::to_string(i), std::string(300, static_cast<char>('a' + i % 26)));
            copyAs(live, m_left);
        }
        // The WAL header names the size of the pages in its frames.
        const Bytes wal = test::readBytes(m_left + "-wal");
        // WAL header bytes 8 to 11 hold the page size, big-endian, and each frame is a 24-byte
        // header followed by one page; a 4096-byte page gives 4120-byte frames.
        m_frameSize = 24 + (std::int64_t{wal[8]} << 24 | std::int64_t{wal[9]} << 16 | std::int64_t{wal[10]} << 8 | wal[11]);
        // The frames follow the 32-byte WAL header.
        m_frames = (static_cast<std::int64_t>(fs::file_size(m_left + "-wal")) - 32) / m_frameSize;
        EXPECT_GE(m_frames, kRows);
        return m_left;
    }

    // Start of frame n, counting from 0.
    std::int64_t frameAt(std::int64_t frame) const { return 32 + frame * m_frameSize; }

    std::int64_t m_frameSize = 0;
    std::int64_t m_frames = 0;
};

// XOR with 0x5A changes the byte whatever its value; at() throws if offset lies past the end.
void flipByte(const std::string& path, std::int64_t offset)
{
    Bytes bytes = test::readBytes(path);
    bytes.at(static_cast<std::size_t>(offset)) ^= 0x5A;
    test::writeBytes(path, bytes);
}

// Matches by ".damaged-" in the name, so both kept files and their WALs are counted.
std::set<std::string> copiesBeside(const std::string& path)
{
    std::set<std::string> copies;
    for (const std::string& name : test::namesIn(fs::path(path).parent_path().string())) {
        if (name.find(".damaged-") != std::string::npos)
            copies.insert(name);
    }
    return copies;
}

TEST_F(DamagedWalTest, DamageInAMiddleFrameKeepsTheFileAndItsWalBesideThemBeforeTheOpen)
{
    const std::string path = leftWithFrames();
    // Flips a byte 100 bytes into the page of the middle frame, past its 24-byte header. The
    // damage is expected at the frame's start, dropping the frames from it to the end: with
    // exactly 40 frames, damage at frame 20 drops 20.
    flipByte(path + "-wal", frameAt(m_frames / 2) + 24 + 100);
    const FileState before = stateOf(path);
    const std::optional<WalDamage> found = findWalDamageInFile(path + "-wal");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, static_cast<std::uint64_t>(frameAt(m_frames / 2)));
    EXPECT_EQ(found->droppedFrames, static_cast<std::uint64_t>(m_frames - m_frames / 2));

    std::optional<std::string> copy;
    {
        // The open keeps a copy, reports its path through unreadChangesCopy, and reads only what
        // precedes the damage.
        const Database db(path, m_key);
        copy = db.unreadChangesCopy();
        ASSERT_TRUE(copy);
        EXPECT_EQ(readSetting(db, "row.0"), std::string(300, 'a')) << "what comes before the damage opens";
        EXPECT_EQ(readSetting(db, "row." + std::to_string(kRows - 1)), std::nullopt) << "SQLite drops the rest";
    }
    EXPECT_EQ(fs::path(*copy).parent_path(), fs::path(path).parent_path());
    EXPECT_THAT(fs::path(*copy).filename().string(), StartsWith("confera.db.damaged-"));
    EXPECT_TRUE(stateOf(*copy) == before) << "the copy is the file and its WAL as they were";
    // Each kept file is readable and writable by its owner alone.
    for (const std::string& file : {*copy, *copy + "-wal"})
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string message = unreadChangesMessage(*copy);
    EXPECT_THAT(message, StartsWith(user_texts::databaseChangesUnread));
    EXPECT_THAT(message, HasSubstr(*copy));

    // The same damage found again keeps a copy of its own beside the first.
    test::writeBytes(path, before.database);
    test::writeBytes(path + "-wal", *before.wal);
    fs::remove(path + "-shm");
    const Database again(path, m_key);
    ASSERT_TRUE(again.unreadChangesCopy());
    EXPECT_NE(*again.unreadChangesCopy(), *copy);
    EXPECT_TRUE(stateOf(*copy) == before) << "an earlier copy is never overwritten";
    // Two copies, each a file and its WAL, make four names.
    EXPECT_EQ(copiesBeside(path).size(), 4u);
}

TEST_F(DamagedWalTest, ACopyThatCannotBeWrittenStopsTheOpenWithTheFilesAsTheyWere)
{
    const std::string path = leftWithFrames();
    flipByte(path + "-wal", frameAt(m_frames / 2) + 24 + 100);
    const FileState before = stateOf(path);
    // The write fault is set just for the open and cleared before any check, so the checks' own
    // file reads are unaffected.
    setWriteFaultForTesting(4096, ENOSPC);
    const std::string message = failureOf([&] { Database db(path, m_key); });
    setWriteFaultForTesting(-1, 0);
    EXPECT_THAT(message, StartsWith(user_texts::databaseNotOpened));
    EXPECT_THAT(message, HasSubstr(user_texts::diskFullNotSaved));
    EXPECT_TRUE(stateOf(path) == before) << "nothing was read from the WAL or written into the file";
    EXPECT_TRUE(copiesBeside(path).empty()) << "no half copy is left";
}

TEST_F(DamagedWalTest, AWalSQLiteReadsWholeOrOnlyCutAtItsEndOpensWithoutACopy)
{
    const std::string path = leftWithFrames();
    struct Case {
        const char* name;
        std::function<void()> change;
        bool damaged;
    };
    const std::string wal = path + "-wal";
    const Bytes intact = test::readBytes(wal);
    // A damaged or cut last frame is not reported, since SQLite only drops the end. Damage to the
    // header at byte 20, or to the first frame's salt at byte 32 + 8, is reported.
    const Case cases[] = {
        {"intact", [] {}, false},
        {"its last frame damaged", [&] { flipByte(wal, frameAt(m_frames - 1) + 24 + 100); }, false},
        {"cut inside its last frame", [&] { fs::resize_file(wal, static_cast<std::uintmax_t>(frameAt(m_frames - 1) + 100)); },
         false},
        {"its header damaged", [&] { flipByte(wal, 20); }, true},
        {"a salt of its first frame damaged", [&] { flipByte(wal, 32 + 8); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the intact WAL.
        test::writeBytes(wal, intact);
        c.change();
        EXPECT_EQ(findWalDamageInFile(wal).has_value(), c.damaged);
    }
    test::writeBytes(wal, intact);
    {
        const Database db(path, m_key);
        EXPECT_EQ(db.unreadChangesCopy(), std::nullopt);
        // kRows - 1 is 39 and 39 % 26 is 13, so the last row is 300 copies of 'n'.
        EXPECT_EQ(readSetting(db, "row." + std::to_string(kRows - 1)), std::string(300, 'a' + (kRows - 1) % 26));
    }
    EXPECT_TRUE(copiesBeside(path).empty());
}

TEST_F(DamagedWalTest, TheOldFramesPastARestartedWalAreNoDamage)
{
    const std::string live = m_root / "restarted/confera.db";
    // Opened directly rather than as a copy, so the checks see the live WAL.
    const Database db(live, m_key);
    for (int i = 0; i < kRows; ++i)
        writeSetting(db, "row." + std::to_string(i), std::string(300, 'r'));
    // Written into the file; the next write starts the WAL over with new
    // salts and leaves the older frames after its own.
    db.exec("PRAGMA wal_checkpoint(RESTART);");
    // The WAL's size after the RESTART checkpoint, before the next write.
    const auto walSize = fs::file_size(live + "-wal");
    writeSetting(db, "after", "restart");
    ASSERT_EQ(fs::file_size(live + "-wal"), walSize) << "the new frames overwrite the old ones";
    // The old frames beyond the new ones carry the earlier salts, and findWalDamageInFile does not
    // count them as damage.
    EXPECT_EQ(findWalDamageInFile(live + "-wal"), std::nullopt);
    db.checkpoint();
    EXPECT_EQ(fs::file_size(live + "-wal"), 0u) << "a checkpoint empties the WAL";
}

} // namespace
} // namespace cfcore
