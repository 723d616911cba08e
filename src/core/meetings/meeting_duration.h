#pragma once

#include <optional>

#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// The length of an ended meeting on its card ("时长 1 小时 5 分"); none
// unless it ended after it started.
std::optional<QString> meetingDurationText(const Meeting& meeting);

} // namespace cf
