// The informational options and unknown options end the process before
// anything starts; every other command line, Qt's own options included,
// starts the application.

#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "app/startup/command_line.h"
#include "core/update/app_version.h"

namespace cf {
namespace {

using testing::HasSubstr;

// Result of one command line: code is empty when the application should start, otherwise it is the
// exit status. printed and complained hold what was written to the output and error streams.
struct Answer {
    std::optional<int> code;
    std::string printed;
    std::string complained;
};

// What a memory stream has collected, once closed.
class Capture {
public:
    // open_memstream grows its own malloc'd buffer. m_buffer and m_size are only brought up to
    // date by fflush or fclose, so read them through take().
    Capture() : m_file(open_memstream(&m_buffer, &m_size)) {}
    // The caller must free the buffer that open_memstream allocated.
    ~Capture() { std::free(m_buffer); }
    // Copying is disabled, since two copies would free the same buffer.
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::FILE* file() const { return m_file; }
    // Closes the stream, so call it at most once per Capture.
    std::string take()
    {
        std::fclose(m_file);
        return std::string(m_buffer, m_size);
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

Answer answer(std::vector<const char*> arguments)
{
    // The program name is prepended as argv[0], so each case lists only the arguments after it.
    arguments.insert(arguments.begin(), "confera");
    Capture out;
    Capture err;
    const std::optional<int> code =
        answerCommandLine(static_cast<int>(arguments.size()), arguments.data(), out.file(), err.file());
    const std::string printed = out.take();
    return Answer{code, printed, err.take()};
}

TEST(CommandLine, VersionPrintsTheNameAndVersionOnOneLine)
{
    // The long and short forms must behave identically.
    for (const char* option : {"--version", "-v"}) {
        const Answer a = answer({option});
        EXPECT_EQ(a.code, 0) << option;
        EXPECT_EQ(a.printed, std::string("confera ") + appVersion() + "\n") << option;
        EXPECT_TRUE(a.complained.empty()) << option;
    }
    // The version must be three dot-separated numbers.
    EXPECT_THAT(appVersion(), testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
}

TEST(CommandLine, HelpNamesTheOptionsAndTheEnvironment)
{
    for (const char* option : {"--help", "-h"}) {
        // A Qt option with its value in front still lets help through.
        const Answer a = answer({"-platform", "offscreen", option});
        EXPECT_EQ(a.code, 0) << option;
        EXPECT_THAT(a.printed, HasSubstr("Usage: confera [OPTION]..."));
        // The help must name the version option and each of these environment variables.
        for (const char* variable : {"--version", "APPDATA", "CF_LOG_FILE", "CF_LOG_LEVEL", "CF_GATEWAY_URL",
                                     "CORE_NATIVE_LIB_DIR", "CF_CORE_AUDIO_FILE"})
            EXPECT_THAT(a.printed, HasSubstr(variable)) << option;
    }
}

class StartingCommandLine : public testing::TestWithParam<std::vector<const char*>> {};

TEST_P(StartingCommandLine, StartsTheApplicationAndPrintsNothing)
{
    const Answer a = answer(GetParam());
    // An empty code means the application starts.
    EXPECT_FALSE(a.code.has_value());
    EXPECT_TRUE(a.printed.empty());
    EXPECT_TRUE(a.complained.empty());
}

// Qt reads these later, with one dash or two; a value after a toolkit
// option is its own, even when it looks like an option.
INSTANTIATE_TEST_SUITE_P(
    QtOptionsAndPlainArguments, StartingCommandLine,
    testing::Values(std::vector<const char*>{}, std::vector<const char*>{"-platform", "offscreen"},
                    std::vector<const char*>{"--platform", "offscreen"}, std::vector<const char*>{"-style", "fusion"},
                    std::vector<const char*>{"-style=fusion"}, std::vector<const char*>{"--stylesheet=a.qss"},
                    std::vector<const char*>{"-qwindowgeometry", "800x600+0+0", "-qwindowtitle", "--bogus"},
                    std::vector<const char*>{"-platformtheme", "gtk3", "-platformpluginpath", "/opt/qt"},
                    std::vector<const char*>{"-display", ":1", "-geometry", "1024x600", "-name", "c"},
                    std::vector<const char*>{"--reverse", "-widgetcount", "-sync", "-nograb", "-dograb"},
                    std::vector<const char*>{"-session", "s1", "-qmljsdebugger=port:1234"},
                    std::vector<const char*>{"-platform"}, std::vector<const char*>{"--", "--bogus", "--version"},
                    std::vector<const char*>{"notes.txt", "-"}));

struct RefusedCase {
    std::vector<const char*> arguments;
    const char* named;
};

class RefusedCommandLine : public testing::TestWithParam<RefusedCase> {};

// Refusal exits with 2 and prints nothing on output. The error names the first unknown option
// exactly as typed, then adds a hint line.
TEST_P(RefusedCommandLine, NamesTheFirstUnknownOptionAndEndsWithTwo)
{
    const Answer a = answer(GetParam().arguments);
    EXPECT_EQ(a.code, 2);
    EXPECT_TRUE(a.printed.empty());
    EXPECT_EQ(a.complained, std::string("confera: unrecognized option '") + GetParam().named
                                + "'\nTry 'confera --help' for more information.\n");
}

// Near-misses of known options (--versions, --help=all) are refused, and so are bundled short
// options (-hv). So are "=" forms of Qt options that take none, unlike -style=fusion, which starts
// above.
INSTANTIATE_TEST_SUITE_P(
    UnknownOptions, RefusedCommandLine,
    testing::Values(RefusedCase{{"--bogus"}, "--bogus"}, RefusedCase{{"-x"}, "-x"},
                    RefusedCase{{"--versions"}, "--versions"}, RefusedCase{{"-hv"}, "-hv"},
                    RefusedCase{{"--help=all"}, "--help=all"},
                    // "=" only where Qt reads a value after it.
                    RefusedCase{{"-platform=offscreen"}, "-platform=offscreen"},
                    RefusedCase{{"-reverse=1"}, "-reverse=1"},
                    // In order: an unknown option before "--help" is refused.
                    RefusedCase{{"-platform", "offscreen", "--bogus", "--help"}, "--bogus"}));

} // namespace
} // namespace cf
