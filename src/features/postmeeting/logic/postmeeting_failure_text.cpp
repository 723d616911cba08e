#include "features/postmeeting/logic/postmeeting_failure_text.h"

#include "core/errors/cf_error_code.h"

namespace cf {

namespace {

// The code as the core sent it: an unknown one is kept beside internalError.
QString sentCode(const CfException& error)
{
    return error.raw().value_or(wireCode(error.code()));
}

} // namespace

QString sentCodeOf(const Fail& failure)
{
    return sentCode(failure.error());
}

QString thrownTextOf(const Fail& failure)
{
    const CfException& error = failure.error();
    if (failure.isUnexpected())
        return error.message();
    return QStringLiteral("ApiError(%1, %2)").arg(sentCode(error), error.message());
}

QString codeAndMessageOf(const Fail& failure)
{
    const CfException& error = failure.error();
    if (failure.isUnexpected())
        return error.message();
    return sentCode(error) + QStringLiteral(": ") + error.message();
}

} // namespace cf
