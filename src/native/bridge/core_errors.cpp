/*
 * Builds the two stream errors that carry a core message, keeping the message and wrapping it into
 * the what() text as Name(message).
 */
#include "native/bridge/core_errors.h"

namespace cf {

CoreMessageError::CoreMessageError(QString message)
    : std::runtime_error(QStringLiteral("CoreMessageError(%1)").arg(message).toStdString())
    , m_message(std::move(message))
{
}

CorePanicError::CorePanicError(QString message)
    : std::runtime_error(QStringLiteral("CorePanicError(%1)").arg(message).toStdString())
    , m_message(std::move(message))
{
}

} // namespace cf
