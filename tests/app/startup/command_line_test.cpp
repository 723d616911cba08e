// The informational options end the process before anything starts; every
// other command line, Qt's own options included, starts the application.

#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "app/startup/command_line.h"
#include "core/update/app_version.h"

namespace cf {
namespace {

using testing::HasSubstr;

struct Answer {
    std::optional<int> code;
    std::string printed;
};

Answer answer(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "confera");
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    const std::optional<int> code = answerInformationalOption(static_cast<int>(arguments.size()), arguments.data(), out);
    std::fclose(out);
    Answer result{code, std::string(buffer, size)};
    std::free(buffer);
    return result;
}

TEST(CommandLine, VersionPrintsTheNameAndVersionOnOneLine)
{
    for (const char* option : {"--version", "-v"}) {
        const Answer a = answer({option});
        EXPECT_EQ(a.code, 0) << option;
        EXPECT_EQ(a.printed, std::string("confera ") + appVersion() + "\n") << option;
    }
    EXPECT_THAT(appVersion(), testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
}

TEST(CommandLine, HelpNamesTheOptionsAndTheEnvironment)
{
    for (const char* option : {"--help", "-h"}) {
        const Answer a = answer({"-platform", "offscreen", option});
        EXPECT_EQ(a.code, 0) << option;
        EXPECT_THAT(a.printed, HasSubstr("Usage: confera [OPTION]..."));
        for (const char* variable : {"--version", "APPDATA", "CF_LOG_FILE", "CF_LOG_LEVEL", "CF_GATEWAY_URL",
                                     "CORE_NATIVE_LIB_DIR", "CF_CORE_AUDIO_FILE"})
            EXPECT_THAT(a.printed, HasSubstr(variable)) << option;
    }
}

TEST(CommandLine, AnyOtherCommandLineStartsTheApplicationAndPrintsNothing)
{
    for (const std::vector<const char*>& arguments : std::vector<std::vector<const char*>>{
             {}, {"-platform", "offscreen"}, {"--reverse"}, {"--", "--version"}, {"--versions"}}) {
        const Answer a = answer(arguments);
        EXPECT_FALSE(a.code.has_value());
        EXPECT_TRUE(a.printed.empty());
    }
}

} // namespace
} // namespace cf
