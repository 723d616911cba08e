/*
 * Sends errors that nobody awaits to one installed handler, kept in a function-local static; with
 * no handler set, the error is rethrown only so that its message can be logged through qWarning.
 */
#include "platform/async/uncaught_error.h"

#include <QtGlobal>

namespace cf {

namespace {

UncaughtErrorHandler& handlerSlot()
{
    // The slot is built on first use, so it exists even when a handler is set during static
    // initialisation.
    static UncaughtErrorHandler handler;
    return handler;
}

} // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    handlerSlot() = std::move(handler);
}

void reportUncaughtError(std::exception_ptr error)
{
    if (const auto& handler = handlerSlot()) {
        handler(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Uncaught asynchronous error: %s", e.what());
    } catch (...) {
        qWarning("Uncaught asynchronous error of an unknown type");
    }
}

} // namespace cf
