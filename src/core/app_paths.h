#pragma once

#include <QString>

namespace cf {

// The folder that holds Confera/ (logs, crash logs). On Linux: APPDATA when
// set and not empty (tests point it at a temporary folder), else
// XDG_DATA_HOME, else ~/.local/share.
QString appDataRoot();

// True while the test-mode variable CF_TEST_MODE is present: file logging
// and the window and tray hooks are off.
bool isTestMode();

} // namespace cf
