#pragma once

#include <optional>

#include <QString>

namespace cf {

// What closing the main window does; stored by name under "close_behavior".
enum class CloseBehavior { exit = 0, tray = 1, ask = 2 };

// "exit" and "tray" give theirs; anything else, and nothing, gives ask.
CloseBehavior closeBehaviorFromStored(const std::optional<QString>& stored);
QString storedText(CloseBehavior behavior);

enum class CloseDecision { exitDirect = 0, protectRecording = 1, askUser = 2, hideToTray = 3 };

// Not ready exits; a recording is protected whatever is stored; otherwise
// the stored behaviour decides. A remembered "tray" without a tray to hide
// in exits, or the close button could never quit.
CloseDecision decideClose(bool ready, bool recording, CloseBehavior behavior, bool trayAvailable = true);

// What the user chose in the ask dialog (exit or tray only).
struct CloseAskResult {
    CloseBehavior behavior = CloseBehavior::exit;
    bool remember = false;
};

} // namespace cf
