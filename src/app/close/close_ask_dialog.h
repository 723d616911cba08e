#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/close/close_behavior.h"

class QWidget;

namespace cf {

// Asks whether closing exits or hides to the tray, with "remember".
class CloseAskDialog final {
public:
    CloseAskDialog() = delete;

    // None when cancelled or dismissed. Without a tray the hiding choice is
    // left out and the dialog only confirms the exit.
    static QCoro::Task<std::optional<CloseAskResult>> show(QWidget* context, bool trayAvailable = true);
};

} // namespace cf
