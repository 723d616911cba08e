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

    // None when cancelled or dismissed.
    static QCoro::Task<std::optional<CloseAskResult>> show(QWidget* context);
};

} // namespace cf
