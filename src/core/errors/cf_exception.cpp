#include "core/errors/cf_exception.h"

#include <array>

#include "native/api_error.h"

namespace cf {

namespace {

QString messageOr(const QString& message, CfErrorCode code)
{
    return message.isEmpty() ? fixedUserMessage(code) : message;
}

// The core tells the user about SMS sending, about a folder an export
// cannot write, about note generation blocking an account switch, about a
// full disk, and about a store it cannot read (a damaged database file, one
// its key does not open, a damaged recording) through these internal texts;
// every other internal text stays hidden.
bool isUserFacingInternalText(const QString& message)
{
    if (message == QStringLiteral("短信发送失败，请稍后重试")
        || message == QStringLiteral("无法写入所选文件夹，请选择其他位置"))
        return true;
    static const std::array<QString, 7> prefixes{
        QStringLiteral("纪要正在生成中"),
        QStringLiteral("纪要生成中，请生成完成后再切换账号"),
        QStringLiteral("纪要生成期间切换了账号，未能保存"),
        QStringLiteral("磁盘空间不足"),
        QStringLiteral("数据库文件已损坏"),
        QStringLiteral("无法打开数据库"),
        QStringLiteral("录音文件已损坏"),
    };
    for (const QString& prefix : prefixes) {
        if (message.startsWith(prefix))
            return true;
    }
    return false;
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
