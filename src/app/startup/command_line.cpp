/*
 * Answers the command line before anything starts. It walks the arguments in order: version or
 * usage is printed and ends with 0, Qt's options are skipped by how many arguments they span, and
 * any other dash-led argument ends with 2. The first argument that decides wins, and "--" stops
 * the walk. A command line with nothing to answer yields no value.
 */
#include "app/startup/command_line.h"

#include <string_view>

#include "core/update/app_version.h"

namespace cf {

namespace {

constexpr char kUsage[] =
    "Usage: confera [OPTION]...\n"
    "Start Confera, the desktop meeting assistant.\n"
    "\n"
    "  -h, --help       display this help and exit\n"
    "  -v, --version    output version information and exit\n"
    "\n"
    "Qt's own options (for example -platform NAME) are accepted as well.\n"
    "\n"
    "Environment:\n"
    "  APPDATA                 root folder of the accounts, databases and logs\n"
    "                          (default: $XDG_DATA_HOME, else ~/.local/share)\n"
    "  CF_LOG_FILE             log file (set but empty: no log file)\n"
    "  CF_LOG_LEVEL            debug, info (default), warn or error\n"
    "  CF_GATEWAY_URL          https address of the cloud gateway, ending in /api/v1\n"
    "  CORE_NATIVE_LIB_DIR     absolute folder of libcf_core.so and its modules\n"
    "                          (default: the installed or development folder)\n"
    "  CF_CORE_AUDIO_FILE      a WAV file the meeting hears instead of the microphone\n"
    "  CF_CORE_NO_MICROPHONE   set: never open the microphone\n"
    "  CF_CORE_NO_SECRET_SERVICE\n"
    "                          set: keep the data key in the key file, not the keyring\n"
    "  CF_CORE_DEV_STDERR      set: also print login codes on standard error\n";

// The options Qt's application classes and the X11 platform read from the
// command line. Qt also accepts each with two dashes; the ones that take a
// value take the next argument, and a few take it after "=" as well.
struct ToolkitOption {
    std::string_view name;
    bool takesValue;
    bool takesValueAfterEquals;
};

// Names carry no dashes. `takesValue` means the bare form uses the next argument;
// `takesValueAfterEquals` means "name=value" is accepted as a single argument.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true, false},      {"platformpluginpath", true, false}, {"platformtheme", true, false},
    {"plugin", true, false},        {"qwindowgeometry", true, false},    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},  {"session", true, false},            {"style", true, true},
    {"stylesheet", true, true},     {"qmljsdebugger", false, true},      {"display", true, false},
    {"geometry", true, false},      {"title", true, false},              {"icon", true, false},
    {"name", true, false},          {"visual", true, false},             {"reverse", false, false},
    {"widgetcount", false, false},  {"nograb", false, false},            {"dograb", false, false},
    {"sync", false, false},         {"cmap", false, false},              {"testability", false, false},
};

// How many arguments a toolkit option spans (1, or 2 with its value);
// 0 when `argument` is not one of them.
int toolkitOptionSpan(std::string_view argument)
{
    if (argument.size() < 2 || argument[0] != '-')
        return 0;
    // One or two leading dashes are dropped alike, so "-style" and "--style" match the same entry.
    std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool valueAttached = equals != std::string_view::npos;
    if (valueAttached)
        name = name.substr(0, equals);
    for (const ToolkitOption& option : kToolkitOptions) {
        if (option.name != name)
            continue;
        // With "=value" attached, the option spans one argument only where that form is allowed:
        // "-style=fusion" gives 1, "-platform=xcb" gives 0 and is refused.
        if (valueAttached)
            return option.takesValueAfterEquals ? 1 : 0;
        // Bare form: "-platform xcb" gives 2, "-reverse" gives 1.
        return option.takesValue ? 2 : 1;
    }
    return 0;
}

} // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // Arguments are read in order from argv[1], so "--version --bogus" prints the version and
    // never reports the unknown option.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--version" || argument == "-v") {
            std::fprintf(out, "confera %s\n", appVersion());
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, out);
            return 0;
        }
        // Not an option: Qt and the application ignore it.
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        if (const int span = toolkitOptionSpan(argument)) {
            // The loop's own increment skips one argument, and span - 1 skips the value:
            // "-platform xcb" moves i by 2. A value-taking option given last only pushes i past
            // argc, and the loop ends.
            i += span - 1;
            continue;
        }
        // Only dash-led arguments that match neither our options nor the Qt table reach this
        // point.
        std::fprintf(err, "confera: unrecognized option '%s'\n", argv[i]);
        std::fputs("Try 'confera --help' for more information.\n", err);
        return 2;
    }
    return std::nullopt;
}

} // namespace cf
