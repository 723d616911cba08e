// The files written beside a user's target: recognised by their name and
// their record when the process that wrote them is gone, and nothing else
// ever removed.

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/file_ops.h"
#include "common/partial_file.h"
#include "support/backup_fixtures.h"

namespace cfcore {
namespace {

using test::Bytes;
using test::namesIn;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Tests the partial files written beside a target, named dot, base name, ".confera-partial-", a
// decimal pid and a six-character random part. parsePartialFileName must accept only that exact
// form. removeAbandonedPartialFiles removes a partial file only when a record of an ended process
// names it, and leaves other files alone. Creating a PartialFile also clears stale partial files
// in its target's folder, recorded or not, but leaves symlinks and names that do not parse. The
// abandoned() helper fakes an ended export: it uses a pid of an ended process and can write a
// record named pid-random whose content is the partial file's path.
TEST(PartialFileNameTest, OnlyTheExactPatternIsOne)
{
    // The pid and the random part come from the last marker in the name. A leading zero, an empty
    // or non-digit pid, an 11-digit pid, a 5- or 7-character random part, an underscore, a missing
    // dash and a missing leading dot are all refused.
    const struct {
        const char* name;
        long pid;  // 0: not a partial file
        const char* random;
    } cases[] = {
        {".备份.cfb.confera-partial-4242-Ab3dE9", 4242, "Ab3dE9"},
        {"..cfb.confera-partial-7-zzzzzz", 7, "zzzzzz"},
        {".a.confera-partial-1-confer.confera-partial-12-abcdef", 12, "abcdef"},
        {"a.cfb.confera-partial-4242-Ab3dE9", 0, ""},
        {".confera-partial-4242-Ab3dE9", 0, ""},
        {".a.cfb.confera-partial-04242-Ab3dE9", 0, ""},
        {".a.cfb.confera-partial--Ab3dE9", 0, ""},
        {".a.cfb.confera-partial-42a-Ab3dE9", 0, ""},
        {".a.cfb.confera-partial-4242-Ab3dE", 0, ""},
        {".a.cfb.confera-partial-4242-Ab3dE9x", 0, ""},
        {".a.cfb.confera-partial-4242-Ab3d_9", 0, ""},
        {".a.cfb.confera-partial-4242Ab3dE9", 0, ""},
        {".a.cfb.Ab3dE9", 0, ""},
        {".a.cfb.confera-partial-12345678901-Ab3dE9", 0, ""},
    };
    // The pid and random outputs are checked only for names that should parse.
    for (const auto& c : cases) {
        long pid = 0;
        std::string random;
        EXPECT_EQ(parsePartialFileName(c.name, &pid, &random), c.pid != 0) << c.name;
        if (c.pid != 0) {
            EXPECT_EQ(pid, c.pid) << c.name;
            EXPECT_EQ(random, c.random) << c.name;
        }
    }
}

class PartialFileTest : public testing::Test {
protected:
    // Records are kept under m_data, apart from m_root, where the targets go.
    std::string records() const { return partialFileRecordsOf(m_data.path()); }

    // A file of a process that has ended, as its export left it, with its
    // record unless `recorded` is false.
    std::string abandoned(const std::string& target, bool recorded = true)
    {
        // The pid of an ended process makes the file look abandoned, unlike a file of this running
        // process.
        const std::string gone = std::to_string(test::pidOfEndedProcess());
        const std::string path = parentFolderOf(target) + "/." + baseNameOf(target) + ".confera-partial-" + gone + "-Ab3dE9";
        writeBytes(path, Bytes(1000, 1));
        if (recorded) {
            createPrivateFolder(records());
            // The record's name repeats the pid and random part, and its content is the path of
            // the partial file.
            writeBytes(records() + "/" + gone + "-Ab3dE9", Bytes(path.begin(), path.end()));
        }
        return path;
    }

    TempFolder m_root;
    TempFolder m_data;
};

TEST_F(PartialFileTest, AnExportKilledPartWayIsRemovedAtTheNextStart)
{
    const std::string target = m_root / "备份.cfb";
    // The export's process ends without a chance to clean up.
    const pid_t child = ::fork();
    if (child == 0) {
        PartialFile partial(target, records());
        const Bytes half(4096, 7);
        writeAll(partial.fd(), half.data(), half.size());
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string left = ".备份.cfb.confera-partial-" + std::to_string(child) + "-";
    // There is exactly one partial file of the child's pid and exactly one record for it.
    ASSERT_THAT(namesIn(m_root.path()), ElementsAre(testing::StartsWith(left)));
    ASSERT_THAT(namesIn(records()), ElementsAre(testing::StartsWith(std::to_string(child) + "-")));

    // Bystanders: a file of this process (still running), one of an ended
    // process without a record, and a record that names another file.
    const std::string own = m_root / (".备份.cfb.confera-partial-" + std::to_string(::getpid()) + "-AAAAAA");
    // This file carries the running pid, so it must be kept.
    writeBytes(own, {1});
    const std::string unrecorded = abandoned(m_root / "other.cfb", false);
    writeBytes(m_root / "keep.txt", {2});
    const std::string gone = std::to_string(test::pidOfEndedProcess());
    const std::string keep = m_root / "keep.txt";
    // A record of an ended pid that names keep.txt: the record is removed, but keep.txt stays
    // because its name is not a partial-file name.
    writeBytes(records() + "/" + gone + "-zzzzzz", Bytes(keep.begin(), keep.end()));
    // A record of this process is kept.
    writeBytes(records() + "/" + std::to_string(::getpid()) + "-BBBBBB", Bytes(own.begin(), own.end()));

    removeAbandonedPartialFiles(records());
    // Only the child's recorded file is gone; the unrecorded one stays, since only records lead to
    // removal here.
    EXPECT_THAT(namesIn(m_root.path()), UnorderedElementsAre(baseNameOf(own), baseNameOf(unrecorded), "keep.txt"));
    EXPECT_THAT(namesIn(records()), ElementsAre(std::to_string(::getpid()) + "-BBBBBB"));
}

TEST_F(PartialFileTest, AnExportToAFolderRemovesTheStaleOnesThere)
{
    const std::string target = m_root / "备份.cfb";
    const std::string stale = abandoned(m_root / "earlier.cfb");
    const std::string unrecorded = abandoned(m_root / "older.cfb", false);
    const std::string own = m_root / (".x.confera-partial-" + std::to_string(::getpid()) + "-AAAAAA");
    writeBytes(own, {1});
    // This name has no confera-partial marker, so it does not parse and is kept.
    writeBytes(m_root / ".x.cfb.Ab12Cd", {2});
    writeBytes(m_root / "outside.txt", {3});
    // A symlink named like a stale partial file must be kept, and the file it points to must be
    // left unchanged.
    const std::string link = m_root / (".l.confera-partial-" + std::to_string(test::pidOfEndedProcess()) + "-Ab3dE9");
    ASSERT_EQ(::symlink((m_root / "outside.txt").c_str(), link.c_str()), 0);

    {
        // The constructor clears the stale files in the target's folder before making its own.
        PartialFile partial(target, records());
        EXPECT_FALSE(pathExists(stale));
        EXPECT_FALSE(pathExists(unrecorded));
        EXPECT_TRUE(pathExists(partial.path()));
        // While the write is open, only this process's own record exists.
        EXPECT_THAT(namesIn(records()), ElementsAre(testing::StartsWith(std::to_string(::getpid()) + "-")));
        const Bytes content{1, 2, 3};
        writeAll(partial.fd(), content.data(), content.size());
        partial.commit();
    }
    // After commit and destruction, the target holds exactly the written bytes and no record is
    // left.
    EXPECT_EQ(readBytes(target), (Bytes{1, 2, 3}));
    EXPECT_THAT(namesIn(m_root.path()),
                UnorderedElementsAre(baseNameOf(link), ".x.cfb.Ab12Cd", baseNameOf(own), "outside.txt", "备份.cfb"));
    EXPECT_EQ(readBytes(m_root / "outside.txt"), (Bytes{3}));
    EXPECT_THAT(namesIn(records()), IsEmpty());
}

TEST_F(PartialFileTest, AnExportThatFailsLeavesNothing)
{
    // An existing target must survive an export that never commits.
    writeBytes(m_root / "备份.cfb", {9});
    {
        // Destroying the PartialFile without commit removes the partial file and its record.
        PartialFile partial(m_root / "备份.cfb", records());
        const Bytes content{1, 2, 3};
        writeAll(partial.fd(), content.data(), content.size());
    }
    EXPECT_THAT(namesIn(m_root.path()), ElementsAre("备份.cfb"));
    EXPECT_EQ(readBytes(m_root / "备份.cfb"), (Bytes{9}));
    EXPECT_THAT(namesIn(records()), IsEmpty());

    try {
        // A missing parent folder makes the constructor throw FileError, which counts as a folder
        // that cannot be written, and no record is left.
        PartialFile partial(m_root / "missing/备份.cfb", records());
        ADD_FAILURE() << "created in a missing folder";
    } catch (const FileError& e) {
        EXPECT_TRUE(isFolderNotWritable(e));
    }
    EXPECT_THAT(namesIn(records()), IsEmpty());
}

} // namespace
} // namespace cfcore
