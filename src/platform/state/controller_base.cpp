/*
 * Defines the signal base's defaulted constructor and destructor out of line.
 */
#include "platform/state/controller_base.h"

namespace cf {

ControllerBase::ControllerBase() = default;
ControllerBase::~ControllerBase() = default;

} // namespace cf
