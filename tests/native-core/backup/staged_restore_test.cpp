// Applying a staged restore at start: the swap, its continuation after an
// interruption, the clean-up of what interrupted jobs left, and a failed
// swap that leaves the old data in place.

#include <string>

#include <gmock/gmock.h>

#include "backup/staged_restore.h"
#include "common/database.h"
#include "common/file_ops.h"
#include "support/backup_fixtures.h"

namespace cfcore {
namespace {

using test::Bytes;
using test::namesIn;
using test::readBytes;
using test::TempFolder;
using test::treeOf;
using test::writeBytes;
using testing::ElementsAre;

// The fixture gives each test an account folder with a database holding "old", its -wal and -shm
// journals and one old recording, so restored data can always be told apart from the old.
class StagedRestoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        createPrivateFolder(m_account);
        writeBytes(m_db, {'o', 'l', 'd'});
        writeBytes(m_db + "-wal", {'w'});
        writeBytes(m_db + "-shm", {'s'});
        createPrivateFolder(m_account + "/recordings");
        writeBytes(m_account + "/recordings/old.wav", {1});
    }

    // A ready restore as an import leaves it.
    void stage(bool withDatabase = true, bool withRecordings = true)
    {
        // Passing withDatabase false stages only the recordings, which is the state left once the
        // database has already moved. The interrupted-start test relies on that.
        const std::string ready = m_account + "/" + kRestoreReadyName;
        createPrivateFolder(ready);
        if (withDatabase)
            writeBytes(ready + "/" + kStagedDatabaseName, {'n', 'e', 'w'});
        if (withRecordings) {
            createPrivateFolder(ready + "/recordings");
            writeBytes(ready + "/recordings/new.wav", {2});
        }
    }

    // Members are initialised in declaration order, so m_root must come before m_account, and
    // m_account before m_db, because each path is built from the one above it.
    TempFolder m_root;
    std::string m_account = m_root / "acct";
    std::string m_db = m_account + "/confera.db";
};

TEST_F(StagedRestoreTest, NothingStagedChangesNothingButClearsLeftovers)
{
    // The staging, export and old-file folders stand for what interrupted jobs left behind.
    // Afterwards only the four original entries may remain, with the database and recordings
    // untouched.
    createPrivateFolder(m_account + "/.restore-staging-abc123");
    writeBytes(m_account + "/.restore-staging-abc123/database.db", {9});
    createPrivateFolder(m_account + "/.backup-export-xyz789");
    createPrivateFolder(m_account + "/.restore-old");
    const auto before = treeOf(m_account + "/recordings");

    applyStagedRestore(m_db);
    EXPECT_THAT(namesIn(m_account), ElementsAre("confera.db", "confera.db-shm", "confera.db-wal", "recordings"));
    EXPECT_EQ(readBytes(m_db), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(treeOf(m_account + "/recordings"), before);

    // For a database whose account folder does not exist, the call must return without creating
    // that folder.
    applyStagedRestore(m_root / "no-account/confera.db");
    EXPECT_FALSE(pathExists(m_root / "no-account"));
}

TEST_F(StagedRestoreTest, TheRestoreReplacesTheDatabaseItsJournalsAndTheRecordings)
{
    stage();
    applyStagedRestore(m_db);
    // The old -wal and -shm files are removed rather than kept beside the new database.
    EXPECT_THAT(namesIn(m_account), ElementsAre("confera.db", "recordings")) << "the old WAL must not meet the new file";
    EXPECT_EQ(readBytes(m_db), (Bytes{'n', 'e', 'w'}));
    EXPECT_THAT(namesIn(m_account + "/recordings"), ElementsAre("new.wav"));
}

TEST_F(StagedRestoreTest, AStartInterruptedAfterTheDatabaseMovedContinuesWithTheRecordings)
{
    // As left by a crash between the two moves: the new database in place,
    // the old one aside, the recordings still staged.
    stage(false, true);
    // The old database and both journals go into kRestoreOldName, as the swap's first move does.
    // The new database is then written in its place, so nothing staged is left but the recordings.
    createPrivateFolder(m_account + "/" + kRestoreOldName);
    for (const char* name : {"confera.db", "confera.db-wal", "confera.db-shm"})
        renamePath(m_account + "/" + name, m_account + "/" + kRestoreOldName + "/" + name);
    writeBytes(m_db, {'n', 'e', 'w'});

    // The call must finish with the recordings and clear the old-file folder, not treat the new
    // database as old.
    applyStagedRestore(m_db);
    EXPECT_THAT(namesIn(m_account), ElementsAre("confera.db", "recordings"));
    EXPECT_EQ(readBytes(m_db), (Bytes{'n', 'e', 'w'}));
    EXPECT_THAT(namesIn(m_account + "/recordings"), ElementsAre("new.wav"));
}

TEST_F(StagedRestoreTest, AFailedSwapKeepsTheOldDataAndTheRestore)
{
    stage();
    // The folder for the old files cannot be made.
    writeBytes(m_account + "/" + kRestoreOldName, {0});
    // The snapshot covers the whole account, including the ready folder and the blocking file. An
    // equal tree afterwards proves that not one file moved.
    const auto before = treeOf(m_account);

    // The swap fails with DatabaseError, and the ready restore survives so the next start can try
    // again.
    EXPECT_THROW(applyStagedRestore(m_db), DatabaseError);
    EXPECT_EQ(treeOf(m_account), before);
    EXPECT_TRUE(isRestoreReady(m_account));
}

TEST_F(StagedRestoreTest, ANewerRestoreTakesThePlaceOfOneNotYetApplied)
{
    stage();
    // createStagingFolder makes a fresh folder beside the ready one; markRestoreReady then
    // promotes it over the older restore.
    const std::string newer = createStagingFolder(m_account);
    writeBytes(newer + "/" + kStagedDatabaseName, {'n', 'e', 'w', 'e', 'r'});

    markRestoreReady(newer, m_account);
    EXPECT_THAT(namesIn(m_account), ElementsAre(".restore-ready", "confera.db", "confera.db-shm", "confera.db-wal",
                                                "recordings"))
        << "the older restore is gone at once, not left for the next start";
    applyStagedRestore(m_db);
    EXPECT_EQ(readBytes(m_db), (Bytes{'n', 'e', 'w', 'e', 'r'}));
    EXPECT_TRUE(namesIn(m_account + "/recordings").empty()) << "the newer restore had no recordings";
}

TEST_F(StagedRestoreTest, ARunningJobKeepsItsTemporaryFolder)
{
    // While this scope lives a job counts as running, so applyStagedRestore must leave its staging
    // folder alone. The recordings subfolder checked below is one that createStagingFolder made.
    const BackupJobScope job;
    const std::string staging = createStagingFolder(m_account);
    applyStagedRestore(m_db);
    EXPECT_TRUE(pathExists(staging + "/recordings"));
}

} // namespace
} // namespace cfcore
