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

// Where a close can put the window while the application keeps running:
// behind the tray icon, or minimised, for a window manager to bring back.
struct WindowHideWays {
    bool tray = true;
    bool minimise = true;
};

// Not ready exits; a recording is protected whatever is stored; otherwise
// the stored behaviour decides. A remembered "tray" without a tray hides
// the window by minimising it (the hiding never leaves a window that
// nothing brings back); with neither way it exits, or the close button
// could never quit.
CloseDecision decideClose(bool ready, bool recording, CloseBehavior behavior, WindowHideWays ways = {});

// Why the tray choice cannot be taken on this desktop, and what a close
// does instead.
QString trayChoiceUnavailableReason(bool canMinimise);

// What the user chose in the ask dialog (exit or tray only).
struct CloseAskResult {
    CloseBehavior behavior = CloseBehavior::exit;
    bool remember = false;
};

} // namespace cf
