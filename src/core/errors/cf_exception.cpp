#include "core/errors/cf_exception.h"

#include <algorithm>
#include <array>
#include <utility>

#include "native/api_error.h"
#include "native/generated/user_texts.h"

namespace cf {

namespace {

QString messageOr(const QString& message, CfErrorCode code)
{
    return message.isEmpty() ? fixedUserMessage(code) : message;
}

// The core tells the user about SMS sending, a folder an export cannot
// write, note generation blocking an account switch, a full disk and a
// store it cannot read through the internal texts the interface declares;
// every other internal text stays hidden.
bool isUserFacingInternalText(const QString& message)
{
    static const auto texts = [] {
        std::array<std::pair<user_texts::Match, QString>, user_texts::kUserTextCount> decoded;
        for (std::size_t i = 0; i < decoded.size(); ++i)
            decoded[i] = {user_texts::kUserTexts[i].match, QString::fromUtf8(user_texts::kUserTexts[i].text)};
        return decoded;
    }();
    return std::any_of(texts.begin(), texts.end(), [&message](const auto& text) {
        return text.first == user_texts::Match::whole ? message == text.second : message.startsWith(text.second);
    });
}

} // namespace

CfException::CfException(CfErrorCode code, QString message, std::optional<QString> raw)
    : m_code(code)
    , m_message(std::move(message))
    , m_raw(std::move(raw))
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
    switch (m_code) {
    case CfErrorCode::rateLimited:
        if (m_message == QStringLiteral("rate limited"))
            return fixedUserMessage(m_code);
        return messageOr(m_message, m_code);
    case CfErrorCode::importValidation:
    case CfErrorCode::proxyConfigInvalid:
    // The core words which text is too long and what its limit is; the
    // fixed text only speaks of a note too long to generate.
    case CfErrorCode::contentTooLong:
        return messageOr(m_message, m_code);
    case CfErrorCode::internalError:
        return isUserFacingInternalText(m_message) ? m_message : fixedUserMessage(m_code);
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
