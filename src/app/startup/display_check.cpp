#include "app/startup/display_check.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <dlfcn.h>

#include <xcb/xcb.h>

#include <QtGlobal>

namespace cf {

namespace {

constexpr char kCannotOpenDisplay[] = "confera: cannot open display";

// The value of a toolkit option that takes the next argument ("-display :1",
// also with two dashes); null without one.
const char* optionValue(int argc, const char* const* argv, std::string_view name)
{
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        argument.remove_prefix(argument[1] == '-' ? 2 : 1);
        if (argument == name)
            value = argv[++i];
    }
    return value;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The platforms the toolkit will try, in order ("wayland;xcb"), each without
// its options ("xcb:opt" is "xcb").
std::vector<std::string> platformCandidates(int argc, const char* const* argv)
{
    std::string list;
    if (const char* chosen = optionValue(argc, argv, "platform"))
        list = chosen;
    else
        list = environment("QT_QPA_PLATFORM");
    if (list.empty()) {
        // A Wayland session may take the toolkit elsewhere first; left to it.
        if (environment("XDG_SESSION_TYPE") == "wayland" || !environment("WAYLAND_DISPLAY").empty())
            return {};
        list = "xcb";
    }
    std::vector<std::string> candidates;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty())
            candidates.emplace_back(entry);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return candidates;
}

// Connects to the X server as the toolkit's X11 platform will, with the
// library that platform loads; unknown (true) when that library is absent,
// for the toolkit to report.
bool x11DisplayOpens(const char* displayName)
{
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return true;
    const auto connect = reinterpret_cast<decltype(xcb_connect)*>(dlsym(library, "xcb_connect"));
    const auto hasError =
        reinterpret_cast<decltype(xcb_connection_has_error)*>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<decltype(xcb_disconnect)*>(dlsym(library, "xcb_disconnect"));
    bool opens = true;
    if (connect && hasError && disconnect) {
        xcb_connection_t* connection = connect(displayName, nullptr);
        opens = hasError(connection) == 0;
        disconnect(connection);
    }
    dlclose(library);
    return opens;
}

QtMessageHandler g_previousHandler = nullptr;

void exitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }
    // The only fatal error of building the application object: no platform
    // plugin could open a window system. The warnings above said why.
    std::fprintf(stderr, "%s\n", kCannotOpenDisplay);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

std::optional<std::string> unreachableDisplay(int argc, const char* const* argv)
{
    const std::vector<std::string> candidates = platformCandidates(argc, argv);
    if (candidates.empty())
        return std::nullopt;
    for (const std::string& platform : candidates) {
        if (platform != "xcb")
            return std::nullopt;
    }
    const char* displayName = optionValue(argc, argv, "display");
    if (x11DisplayOpens(displayName))
        return std::nullopt;
    return std::string(kCannotOpenDisplay);
}

WindowSystemFailureExit::WindowSystemFailureExit()
{
    g_previousHandler = qInstallMessageHandler(exitOnFatal);
}

WindowSystemFailureExit::~WindowSystemFailureExit()
{
    dismiss();
}

void WindowSystemFailureExit::dismiss()
{
    if (!m_active)
        return;
    m_active = false;
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

} // namespace cf
