/*
 * Builds CfException values, maps the core's ApiError onto them and picks the text a user sees.
 * The constructor works out the declared user text and the what() string once, so both agree with
 * the fixed fields. thrownText and typedCoreError each rethrow an exception_ptr to learn what it
 * holds: one to get log text, the other to get the core's typed error.
 */
#include "core/errors/cf_exception.h"

#include <utility>

#include "core/errors/user_text.h"
#include "native/api_error.h"

namespace cf {

namespace {

// An empty message falls back to the code's own text, so a code whose message is shown never gives
// an empty string.
QString messageOr(const QString& message, CfErrorCode code)
{
    return message.isEmpty() ? fixedUserMessage(code) : message;
}

} // namespace

// m_what is built from toString(), which reads the code, raw and message. Those members are
// declared, and so initialised, before m_what.
CfException::CfException(CfErrorCode code, QString message, std::optional<QString> raw)
    : m_code(code)
    , m_message(std::move(message))
    , m_raw(std::move(raw))
    , m_userText(declaredUserText(m_message))
    , m_what(toString().toStdString())
{
}

CfException CfException::fromApiError(const ApiError& error)
{
    if (const auto code = cfErrorCodeFromStr(error.code()))
        return CfException(*code, error.message());
    return CfException(CfErrorCode::internalError, error.message(), error.code());
}

QString CfException::sentWireCode() const
{
    return m_raw.value_or(wireCode(m_code));
}

QString CfException::userMessage() const
{
    if (m_userText)
        return m_message;
    switch (m_code) {
    case CfErrorCode::rateLimited:
        // Only the bare text "rate limited" is replaced by the fixed message. Any other non-empty
        // wording from the core is shown as sent.
        if (m_message == QStringLiteral("rate limited"))
            return fixedUserMessage(m_code);
        return messageOr(m_message, m_code);
    case CfErrorCode::importValidation:
    case CfErrorCode::proxyConfigInvalid:
    // The core words which text is too long and what its limit is; the
    // fixed text only speaks of a note too long to generate.
    case CfErrorCode::contentTooLong:
        return messageOr(m_message, m_code);
    default:
        return fixedUserMessage(m_code);
    }
}

QString CfException::toString() const
{
    QString text = QStringLiteral("CfException(") + wireCode(m_code);
    if (m_raw)
        text += QStringLiteral(" raw=") + *m_raw;
    return text + QStringLiteral(": ") + m_message + QLatin1Char(')');
}

QString thrownText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CfException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

std::optional<CfException> typedCoreError(std::exception_ptr failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return CfException::fromApiError(error);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace cf
