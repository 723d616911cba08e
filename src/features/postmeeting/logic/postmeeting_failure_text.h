#pragma once

#include <QString>

#include "core/errors/result.h"

namespace cf {

// The code as the core sent it ("NOT_FOUND" too, which CfErrorCode does not
// know).
QString sentCodeOf(const Fail& failure);
// A failed call's text for a log line, as the thrown error read:
// "ApiError(NETWORK_ERROR, offline)" for the core's error, the thrown
// text for anything else.
QString thrownTextOf(const Fail& failure);
// "NETWORK_ERROR: offline" for the core's error, the thrown text for
// anything else.
QString codeAndMessageOf(const Fail& failure);

} // namespace cf
