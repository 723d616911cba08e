/*
 * Supplies the support address set at build time, with a fallback address when none is defined.
 */
#include "ui/pages/support_contact.h"

namespace cf {

namespace {

#ifdef CF_SUPPORT_EMAIL
constexpr const char* kSupportEmail = CF_SUPPORT_EMAIL;
#else
constexpr const char* kSupportEmail = "support@confera.invalid";
#endif

} // namespace

QString supportEmail()
{
    // The build-time value is read as UTF-8.
    return QString::fromUtf8(kSupportEmail);
}

} // namespace cf
