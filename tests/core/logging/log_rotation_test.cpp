/*
 * Tests rotateFiles on a temporary folder that holds app.log and the numbered backups .1 to .4.
 * Each file moves up by one number, and the old .4 content is dropped. Missing numbers are
 * skipped. When a step fails, the files that step did not reach keep their names and content.
 * Every test writes its own files first, then calls rotateFiles once with the path of the current
 * log.
 */
#include "core/logging/log_rotation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace cf {
namespace {

// A failed open records a fatal failure and returns from this helper only, so the calling test
// runs on and fails on its later checks.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Gives an empty array when the file can't be opened, so a missing file never equals the expected
// content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RotateFilesTest : public ::testing::Test {
protected:
    // With the default empty suffix this is app.log itself; ".1" gives app.log.1, all inside
    // m_dir.
    QString path(const char* suffix = "") const { return m_dir.filePath(QStringLiteral("app.log") + suffix); }

    // Each test gets a fresh folder, which QTemporaryDir removes with its contents when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(RotateFilesTest, MovesEachFileUpByOneAndDropsTheOldest)
{
    writeFile(path(), "current");
    writeFile(path(".1"), "one");
    writeFile(path(".2"), "two");
    writeFile(path(".3"), "three");
    writeFile(path(".4"), "four");

    rotateFiles(path());

    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(readFile(path(".1")), "current");
    EXPECT_EQ(readFile(path(".2")), "one");
    EXPECT_EQ(readFile(path(".3")), "two");
    EXPECT_EQ(readFile(path(".4")), "three");
}

TEST_F(RotateFilesTest, SkipsMissingBackups)
{
    writeFile(path(), "current");
    writeFile(path(".2"), "two");

    // With no .1 present, the current file still lands in .1 and .2 moves to .3, leaving no .2
    // behind.
    rotateFiles(path());

    EXPECT_EQ(readFile(path(".1")), "current");
    EXPECT_FALSE(QFileInfo::exists(path(".2")));
    EXPECT_EQ(readFile(path(".3")), "two");
}

TEST_F(RotateFilesTest, AFailedStepLeavesTheRemainingFilesAlone)
{
    // A folder in place of the oldest backup can not be deleted as a file.
    ASSERT_TRUE(QDir().mkpath(path(".4") + QStringLiteral("/held")));
    writeFile(path(), "current");
    writeFile(path(".1"), "one");
    writeFile(path(".3"), "three");

    // The .4 folder can't be removed, so no later move runs: app.log, .1 and .3 keep their content
    // and no file takes the .4 name.
    rotateFiles(path());

    EXPECT_EQ(readFile(path()), "current");
    EXPECT_EQ(readFile(path(".1")), "one");
    EXPECT_EQ(readFile(path(".3")), "three");
    EXPECT_TRUE(QFileInfo(path(".4")).isDir());
}

} // namespace
} // namespace cf
