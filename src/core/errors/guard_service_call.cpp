/*
 * Turns what a core call or stream threw into a Fail and logs it. The core's ApiError becomes a
 * typed failure. Anything else becomes an unexpected internal error that carries the thrown text.
 * The describe helpers turn a Fail back into the log forms and use the sent wire code, so an
 * unknown code shows as it was received.
 */
#include "core/errors/guard_service_call.h"

#include "core/errors/user_text.h"
#include "core/logging/cf_log.h"
#include "native/bridge/core_errors.h"

namespace cf {

Fail failureOf(std::exception_ptr thrown)
{
    if (std::optional<CfException> typed = typedCoreError(thrown))
        return Fail(std::move(*typed));
    return Fail::unexpected(CfException(CfErrorCode::internalError, thrownText(thrown)));
}

void warnFailedCall(const QString& tag, const QString& operation, std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const ApiError& error) {
        cfWarn(tag, operation + QStringLiteral(" failed: ") + error.code() + QLatin1Char(' ') + error.message(),
               QString::fromUtf8(error.what()));
    } catch (...) {
        const QString text = thrownText(thrown);
        cfWarn(tag, operation + QStringLiteral(" unexpected: ") + text, text);
    }
}

Fail guardStreamError(const QString& tag, const QString& operation, std::exception_ptr error)
{
    if (typedCoreError(error))
        warnFailedCall(tag, operation, error);
    return failureOf(std::move(error));
}

std::optional<QString> declaredStreamErrorText(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined, so a null pointer is answered before the try.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CoreMessageError& item) {
        if (declaredUserText(item.message()))
            return item.message();
    } catch (...) {
    }
    return std::nullopt;
}

QString sentWireCode(const Fail& failure)
{
    return failure.error().sentWireCode();
}

QString describeFailure(const Fail& failure)
{
    const CfException& error = failure.error();
    // An unexpected failure's message already is the thrown text, so no code is put in front of
    // it.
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
