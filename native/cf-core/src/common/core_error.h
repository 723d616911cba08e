#pragma once

// The one error a request of the core is refused or fails with: a code of
// the interface's list and the message the ApiError carries.

#include <exception>
#include <stdexcept>
#include <string>

#include "cfcore/generated/core_error_codes.h"
#include "runtime/call.h"

namespace cfcore {

class CoreError final : public std::runtime_error {
public:
    CoreError(CoreErrorCode code, const std::string& message)
        : std::runtime_error(message)
        , m_code(code)
    {
    }
    CoreErrorCode code() const { return m_code; }
    std::string wireCode() const { return cfcore::wireCode(m_code); }

private:
    CoreErrorCode m_code;
};

// Runs `body(call)` and answers a failure it throws: a CoreError with its
// code, any other with INTERNAL_ERROR, both with the exception's text.
template <typename R, ErrorReply E, typename Body>
void answerOrFail(Call<R, E>& call, Body&& body)
{
    try {
        body(call);
    } catch (const CoreError& e) {
        call.error(e.code(), e.what());
    } catch (const std::exception& e) {
        call.error(CoreErrorCode::internalError, e.what());
    }
}

// As answerOrFail for a call that opens a stream: a failure while the call
// is still open answers it; once the call has been answered the stream is
// the only way left to tell, so `failStream(INTERNAL_ERROR, text)` ends it.
template <typename R, ErrorReply E, typename Body, typename FailStream>
void answerOrFailStream(Call<R, E>& call, Body&& body, FailStream&& failStream)
{
    answerOrFail(call, [&](Call<R, E>& c) {
        try {
            body(c);
        } catch (const std::exception& e) {
            if (!c.answered())
                throw;
            failStream(CoreErrorCode::internalError, e.what());
        }
    });
}

} // namespace cfcore
