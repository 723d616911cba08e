#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/cf_exception.h"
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

// The failure a core call's or a stream's exception stands for: the core's
// typed error, or for anything else an unexpected internal error with the
// thrown text.
Fail failureOf(std::exception_ptr thrown);

// Runs one core call and hands back its outcome, never throwing itself:
// Success with the value, or the failureOf() what it threw, after
// `logFailure(failure, thrown)` has logged it.
template <typename Call, typename LogFailure>
auto guardCall(Call call, LogFailure logFailure)
    -> QCoro::Task<Result<typename detail::TaskValue<std::invoke_result_t<Call&>>::type>>
{
    using T = typename detail::TaskValue<std::invoke_result_t<Call&>>::type;
    std::exception_ptr thrown;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call();
            co_return Result<void>(Success<void>());
        } else {
            co_return Result<T>(Success<T>(co_await call()));
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    Fail failure = failureOf(thrown);
    logFailure(std::as_const(failure), thrown);
    co_return Result<T>(std::move(failure));
}

// Logs a failed call under `tag` as "<operation> failed: <code> <message>"
// for the core's typed error, "<operation> unexpected: <text>" for anything
// else.
void warnFailedCall(const QString& tag, const QString& operation, std::exception_ptr thrown);

// guardCall() with the warning of warnFailedCall().
template <typename Call>
auto guardServiceCall(QString tag, QString operation, Call call)
    -> QCoro::Task<Result<typename detail::TaskValue<std::invoke_result_t<Call&>>::type>>
{
    // Not a coroutine itself: the call, the tag and the operation live in
    // guardCall's frame.
    return guardCall(std::move(call), [tag = std::move(tag), operation = std::move(operation)](
                                          const Fail&, std::exception_ptr thrown) {
        warnFailedCall(tag, operation, std::move(thrown));
    });
}

// The failure a stream ended with, as guardServiceCall() gives a call's: the
// core's typed error is logged as "<operation> failed: <code> <message>".
// Anything else is left to the listener to log, which knows what the stream
// was doing.
Fail guardStreamError(const QString& tag, const QString& operation, std::exception_ptr error);

// The text of a stream's error item when the core wrote it for the user: a
// declared text, shown as it stands as an internal error's would be. None
// for any other failure, whose words are the core's own.
std::optional<QString> declaredStreamErrorText(std::exception_ptr error);

} // namespace cf
