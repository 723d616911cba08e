#include "core/errors/guard_service_call.h"

#include "core/logging/cf_log.h"

namespace cf {

namespace detail {

Fail failFromApiError(const QString& tag, const QString& operation, const ApiError& error)
{
    cfWarn(tag, operation + QStringLiteral(" failed: ") + error.code() + QLatin1Char(' ') + error.message(),
           QString::fromUtf8(error.what()));
    return Fail(CfException::fromApiError(error));
}

Fail failFromUnexpected(const QString& tag, const QString& operation, std::exception_ptr failure)
{
    const QString text = thrownText(failure);
    cfWarn(tag, operation + QStringLiteral(" unexpected: ") + text, text);
    return Fail::unexpected(CfException(CfErrorCode::internalError, text));
}

} // namespace detail

QString sentWireCode(const Fail& failure)
{
    return failure.error().raw().value_or(wireCode(failure.error().code()));
}

QString describeFailure(const Fail& failure)
{
    const CfException& error = failure.error();
    if (failure.isUnexpected())
        return error.message();
    return sentWireCode(failure) + QStringLiteral(": ") + error.message();
}

QString thrownTextOf(const Fail& failure)
{
    const CfException& error = failure.error();
    if (failure.isUnexpected())
        return error.message();
    return QStringLiteral("ApiError(%1, %2)").arg(sentWireCode(failure), error.message());
}

} // namespace cf
