// The shared stand-in core keeps its data folder for the whole process and
// leaves nothing behind once the process has ended.

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

// The child process is recognized by this variable being set.
constexpr char kStepVariable[] = "CF_TEST_SHARED_CORE_STEP";

// Skipped in an ordinary run. It only does its work inside the child process that
// IsRemovedWhenTheProcessEnds starts.
TEST(SharedStandInCoreStep, WritesIntoTheSharedCore)
{
    if (!qEnvironmentVariableIsSet(kStepVariable))
        GTEST_SKIP() << "a step of SharedStandInCoreFolder.IsRemovedWhenTheProcessEnds";
    const test::SharedStandInCore& core = test::sharedStandInCore(QStringLiteral("_unauth"));
    // Stores a setting, so the shared core has written data before the child exits.
    test::runTask(core.api->configSet(QStringLiteral("theme"), QStringLiteral("暗色")));
    EXPECT_TRUE(QDir(core.accountFolder).exists());
    // The core's root must lie under the temporary path, which the parent has pointed at its own
    // fresh directory.
    EXPECT_TRUE(core.root.startsWith(QDir::tempPath()));
}

// Runs this same test binary again as a child, filtered to the step above, with TMPDIR set to a
// fresh empty directory. Once the child has exited, that directory must be empty again.
TEST(SharedStandInCoreFolder, IsRemovedWhenTheProcessEnds)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // On Unix, QDir::tempPath follows TMPDIR, so the child's shared core is created inside this
    // directory.
    env.insert(QStringLiteral("TMPDIR"), temporary.path());
    env.insert(QString::fromLatin1(kStepVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SharedStandInCoreStep.WritesIntoTheSharedCore")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.constData();
    // A skipped step would still exit 0. Requiring "1 test" under PASSED proves the step really
    // ran.
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();

    // Hidden files count too, so anything the core left behind, including dot files, fails the
    // test.
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
} // namespace cf
