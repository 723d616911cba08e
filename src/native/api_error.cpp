/*
 * Builds the ApiError record, keeping code and message and precomputing the text what() returns.
 */
#include "native/api_error.h"

namespace cf {

ApiError::ApiError(QString code, QString message)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_what(QStringLiteral("ApiError(%1, %2)").arg(m_code, m_message).toStdString())
{
}

} // namespace cf
