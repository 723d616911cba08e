#pragma once

#include <QString>

namespace cf {

// The folder that holds Confera/: the accounts registry, the databases and
// the logs. On Linux: APPDATA when set and not empty (tests point it at a
// temporary folder), else XDG_DATA_HOME when it is absolute, else
// ~/.local/share. Always absolute: a relative APPDATA is taken against the
// working directory of the start.
QString appDataRoot();

// Where earlier versions kept the registry and the databases when APPDATA
// was unset: the home folder. Empty when APPDATA is set or HOME is not.
QString legacyDataRoot();

enum class LegacyDataMove {
    nothingToMove,
    moved,
    refused, // something of the same name at the target, or the data in use
    failed,  // a rename failed; what was moved is back in place
};

// Moves everything in <legacyRoot>/Confera into <root>/Confera, all of it or
// nothing, never over anything that exists there, and not while another
// instance holds the old data folder. Logs what it did.
LegacyDataMove moveLegacyDataFolder(const QString& legacyRoot, const QString& root);

// True while the test-mode variable CF_TEST_MODE is present: file logging
// and the window and tray hooks are off.
bool isTestMode();

} // namespace cf
