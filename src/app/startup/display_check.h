#pragma once

#include <optional>
#include <string>

namespace cf {

// Whether the window system the toolkit will open can be reached, asked
// before the application object is built: without one the toolkit ends the
// process with an abort and a hint to reinstall. Answers the line for
// standard error ("confera: cannot open display"), or nothing when the start
// may go on. Only X11 is asked ahead: the platform comes from "-platform",
// else QT_QPA_PLATFORM, else the toolkit's default on a desktop that is not
// a Wayland session; any other platform is left to the toolkit and to
// WindowSystemFailureExit.
std::optional<std::string> unreachableDisplay(int argc, const char* const* argv);

// While it lives, a toolkit that can open no window system at all ends the
// process with one line on standard error and exit code 1 instead of an
// abort; its own warnings before that, which say why, are printed as usual.
// Built just before the application object and dismissed right after it.
class WindowSystemFailureExit final {
public:
    WindowSystemFailureExit();
    ~WindowSystemFailureExit();
    WindowSystemFailureExit(const WindowSystemFailureExit&) = delete;
    WindowSystemFailureExit& operator=(const WindowSystemFailureExit&) = delete;

    // The application object exists: messages go back to the earlier handler.
    void dismiss();

private:
    bool m_active = true;
};

} // namespace cf
