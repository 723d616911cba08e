// Opening the core library, each case in a process of its own (ctest runs
// every test separately), since a successful start happens once per process.

#include <cstdlib>
#include <string>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "native/bridge/confera_api.h"
#include "native/bridge/core_entrypoint.h"
#include "native/bridge/core_errors.h"

namespace cf {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// Joins the build-supplied CF_FAKE_CORES_DIR with one fake core's folder name, such as
// foreign_hash or missing_export, so CORE_NATIVE_LIB_DIR can point at exactly one wrongly built
// library.
std::string fakeCoreDir(const char* name)
{
    return std::string(CF_FAKE_CORES_DIR) + "/" + name;
}

TEST(BridgeLoad, CallsBeforeInitFailAtOnceWithoutSending)
{
    // This precondition needs a fresh process: it fails if an earlier init in this process
    // succeeded.
    ASSERT_FALSE(CoreEntrypoint::instance().isInitialized());
    // Each result is discarded, so the throw has to come from the call itself rather than from
    // awaiting it. Opening the API and exiting both give BridgeStateError.
    EXPECT_THROW((void)ConferaApi::init(QStringLiteral("/tmp/x.db"), QStringLiteral("https://g/api/v1")),
                 BridgeStateError);
    EXPECT_THROW((void)exitNow(QStringLiteral("test")), BridgeStateError);
}

TEST(BridgeLoad, AFolderWithoutTheLibraryFallsBackToTheBareNameAndSaysWhatItTried)
{
    QTemporaryDir empty;
    // An existing but empty folder makes the folder lookup miss. Unsetting LD_LIBRARY_PATH keeps
    // the bare-name fallback from finding the real library through the loader's search path.
    setenv("CORE_NATIVE_LIB_DIR", empty.path().toUtf8().constData(), 1);
    unsetenv("LD_LIBRARY_PATH");
    try {
        CoreEntrypoint::instance().init();
        FAIL() << "a library was found by its bare name";
    } catch (const CoreLoadError& e) {
        // The message has to name the bare-name attempt and the folder that was tried, and say why
        // that folder's file was skipped.
        EXPECT_THAT(e.what(), AllOf(HasSubstr("by name"), HasSubstr(empty.path().toStdString()),
                                    HasSubstr("does not exist")));
    }
    EXPECT_FALSE(CoreEntrypoint::instance().isInitialized());
}

TEST(BridgeLoad, ALibraryOfAnotherInterfaceVersionIsRefusedWithBothHashes)
{
    // This fake's cfcore_content_hash returns a value other than kInterfaceContentHash. The
    // refusal must print both numbers and ask for a rebuild.
    setenv("CORE_NATIVE_LIB_DIR", fakeCoreDir("foreign_hash").c_str(), 1);
    try {
        CoreEntrypoint::instance().init();
        FAIL() << "the foreign hash was accepted";
    } catch (const BridgeStateError& e) {
        EXPECT_THAT(e.what(), AllOf(HasSubstr("12345"), HasSubstr(std::to_string(kInterfaceContentHash)),
                                    HasSubstr("rebuild")));
    }
    // The hash can only be read from a library that has been opened, yet isInitialized must still
    // read false after the refusal.
    EXPECT_FALSE(CoreEntrypoint::instance().isInitialized());

    // The failed attempt leaves the entry point ready for a good library.
    setenv("CORE_NATIVE_LIB_DIR", CF_CORE_LIBRARY_DIR, 1);
    CoreEntrypoint::instance().init();
    EXPECT_TRUE(CoreEntrypoint::instance().isInitialized());
}

TEST(BridgeLoad, AMissingExportIsNamed)
{
    // This fake is built with FAKE_CORE_OMIT_STORE_POST, so cfcore_store_post_cobject is the
    // export it lacks. The refusal is a BridgeArgumentError naming that symbol, not a
    // CoreLoadError.
    setenv("CORE_NATIVE_LIB_DIR", fakeCoreDir("missing_export").c_str(), 1);
    try {
        CoreEntrypoint::instance().init();
        FAIL() << "init passed without cfcore_store_post_cobject";
    } catch (const BridgeArgumentError& e) {
        EXPECT_THAT(e.what(), AllOf(HasSubstr("cfcore_store_post_cobject"), HasSubstr("not loaded correctly")));
    }
    EXPECT_FALSE(CoreEntrypoint::instance().isInitialized());
}

// The working directory and a folder below it both hold the library, as a
// planted one would.
class BridgeLoadFolder : public testing::TestWithParam<const char*> {
protected:
    // Links the real libcf_core.so into the temporary working directory and its lib subfolder.
    // Each relative value under test would then find a library if it were resolved against the
    // working directory, so only a refusal lets the test pass.
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(QDir(m_work.path()).mkdir(QStringLiteral("lib")));
        const QString library = QStringLiteral(CF_CORE_LIBRARY_DIR "/libcf_core.so");
        ASSERT_TRUE(QFile::link(library, m_work.filePath(QStringLiteral("libcf_core.so"))));
        ASSERT_TRUE(QFile::link(library, m_work.filePath(QStringLiteral("lib/libcf_core.so"))));
        ASSERT_TRUE(QDir::setCurrent(m_work.path()));
    }
    // Restores the directory saved when the fixture was built. TearDown runs before m_work is
    // destroyed, so the process has left the folder before it is removed.
    void TearDown() override { QDir::setCurrent(m_previous); }

    QTemporaryDir m_work;
    // Read at construction, before SetUp changes directory.
    QString m_previous = QDir::currentPath();
};

TEST_P(BridgeLoadFolder, AnEmptyOrRelativeFolderIsRefusedWithoutLoadingAnything)
{
    setenv("CORE_NATIVE_LIB_DIR", GetParam(), 1);
    try {
        CoreEntrypoint::instance().init();
        FAIL() << "the library was loaded from below the working directory";
    } catch (const CoreLoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr("CORE_NATIVE_LIB_DIR"));
        // The empty value must be refused with a message mentioning "empty"; ".", "lib" and
        // "./lib" must be refused for not being absolute.
        EXPECT_THAT(e.what(), HasSubstr(std::string(GetParam()).empty() ? "empty" : "absolute"));
    }
    EXPECT_FALSE(CoreEntrypoint::instance().isInitialized());
}

// Gives each value a legal test name, since "", "." and "./lib" hold characters gtest does not
// accept in names.
INSTANTIATE_TEST_SUITE_P(Values, BridgeLoadFolder, testing::Values("", ".", "lib", "./lib"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             const std::string value = param.param;
                             if (value.empty())
                                 return std::string("Empty");
                             if (value == ".")
                                 return std::string("Dot");
                             return value == "lib" ? std::string("Lib") : std::string("DotLib");
                         });

TEST(BridgeLoad, DevelopmentFolderIsResolvedAgainstTheExecutableNotTheWorkingDirectory)
{
    unsetenv("CORE_NATIVE_LIB_DIR");
    // The executable folder is passed explicitly, so the candidate follows it and not the working
    // directory. Without the variable, the candidate is that folder's
    // native/cf-core/release/libcf_core.so and fromEnvironment is false.
    const CoreLibraryLocation location = locateCoreLibrary(QStringLiteral("/opt/confera/bin"));
    EXPECT_EQ(location.candidatePath, QStringLiteral("/opt/confera/bin/native/cf-core/release/libcf_core.so"));
    EXPECT_FALSE(location.fromEnvironment);

    // With the variable set, the candidate is that folder plus libcf_core.so, whatever executable
    // folder is given.
    setenv("CORE_NATIVE_LIB_DIR", "/srv/core", 1);
    EXPECT_EQ(locateCoreLibrary(QStringLiteral("/opt/confera/bin")).candidatePath,
              QStringLiteral("/srv/core/libcf_core.so"));
}

TEST(BridgeLoad, AnInstalledCopyFindsTheCoreInItsPrivateLibraryFolderUnlessTheBuildTreeHasOne)
{
    unsetenv("CORE_NATIVE_LIB_DIR");
    // Builds a usr/bin and usr/lib/confera tree, so the installed copy sits at ../lib/confera from
    // the executable folder.
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/lib/confera")));
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    const QString installed = root.filePath(QStringLiteral("usr/lib/confera/libcf_core.so"));
    // An empty file is enough, since locating only looks for the file and loads nothing.
    QFile library(installed);
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.close();
    EXPECT_EQ(locateCoreLibrary(bin).candidatePath, installed);

    // A development build beside the executable wins over an installed copy.
    ASSERT_TRUE(QDir(bin).mkpath(QStringLiteral("native/cf-core/release")));
    const QString development = QDir(bin).filePath(QStringLiteral("native/cf-core/release/libcf_core.so"));
    QFile developmentLibrary(development);
    ASSERT_TRUE(developmentLibrary.open(QIODevice::WriteOnly));
    developmentLibrary.close();
    // Once the development file exists, it is chosen while the installed copy is still there.
    EXPECT_EQ(locateCoreLibrary(bin).candidatePath, development);
}

} // namespace
} // namespace cf
