#pragma once

#include <QString>

namespace cf {

// The address users are pointed to when something cannot be shown. Set at
// build time with the compile definition CF_SUPPORT_EMAIL; without it, an
// address under the reserved ".invalid" domain so that no real mailbox is
// ever named by accident.
QString supportEmail();

} // namespace cf
