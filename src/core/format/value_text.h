#pragma once

#include <QString>

namespace cf {

// "true" or "false": a flag as the value texts and the logs write it.
QString boolText(bool value);

} // namespace cf
