#pragma once

// The one error a request of the core is refused or fails with: a code of
// the interface's list and the message the ApiError carries.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Answers `call` with `failure`: a CoreError with its code, any other with
// INTERNAL_ERROR, both with the exception's text.
template <typename R, ErrorReply E>
void answerFailure(Call<R, E>& call, const std::exception& failure)
{
    if (const auto* core = dynamic_cast<const CoreError*>(&failure))
        call.error(core->code(), core->what());
    else
        call.error(CoreErrorCode::internalError, failure.what());
}

// Runs `body(call)` and answers a failure it throws as answerFailure does.
template <typename R, ErrorReply E, typename Body>
void answerOrFail(Call<R, E>& call, Body&& body)
{
    try {
        body(call);
    } catch (const std::exception& e) {
        answerFailure(call, e);
    }
}

// Whether the application shows `message` as it stands: it is one of the
// declared texts, or begins with a declared prefix.
bool isDeclaredUserText(std::string_view message);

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
