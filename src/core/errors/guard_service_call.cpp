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

namespace {

QString sentWireCode(const CfException& error)
{
    return error.raw().value_or(wireCode(error.code()));
}

} // namespace

QString describeFailure(const Fail& failure)
{
    const CfException& error = failure.error();
    if (failure.isUnexpected())
        return error.message();
    return sentWireCode(error) + QStringLiteral(": ") + error.message();
}

QString thrownTextOf(const Fail& failure)
{
    const CfException& error = failure.error();
    if (failure.isUnexpected())
        return error.message();
    return QStringLiteral("ApiError(%1, %2)").arg(sentWireCode(error), error.message());
}

} // namespace cf
