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

} // namespace

std::optional<int> answerInformationalOption(int argc, const char* const* argv, std::FILE* out)
{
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
    }
    return std::nullopt;
}

} // namespace cf
