#pragma once

#include <exception>
#include <type_traits>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/api_error.h"

namespace cf {

namespace detail {

template <typename>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};

Fail failFromApiError(const QString& tag, const QString& operation, const ApiError& error);
Fail failFromUnexpected(const QString& tag, const QString& operation, std::exception_ptr failure);

} // namespace detail

// A failure in the forms the logs have always shown a failed core call in:
// "<CODE>: <message>" (describeFailure) or "ApiError(<CODE>, <message>)"
// (thrownTextOf, the text of what the call threw) for the core's typed
// error, with the code it sent, a known one or not; the thrown text for
// anything else.
QString describeFailure(const Fail& failure);
QString thrownTextOf(const Fail& failure);
// The code as the core sent it ("NOT_FOUND" too, which CfErrorCode does not
// know).
QString sentWireCode(const Fail& failure);

// Runs one core call and hands back its outcome: Success with the value, or
// Fail after a warning under tag ("<operation> failed: <code> <message>" for
// an ApiError, "<operation> unexpected: <text>" for anything else thrown,
// which makes the Fail unexpected). Never throws itself.
template <typename Call>
auto guardServiceCall(QString tag, QString operation, Call call)
    -> QCoro::Task<Result<typename detail::TaskValue<std::invoke_result_t<Call&>>::type>>
{
    using T = typename detail::TaskValue<std::invoke_result_t<Call&>>::type;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call();
            co_return Result<void>(Success<void>());
        } else {
            co_return Result<T>(Success<T>(co_await call()));
        }
    } catch (const ApiError& error) {
        co_return Result<T>(detail::failFromApiError(tag, operation, error));
    } catch (...) {
        co_return Result<T>(detail::failFromUnexpected(tag, operation, std::current_exception()));
    }
}

} // namespace cf
