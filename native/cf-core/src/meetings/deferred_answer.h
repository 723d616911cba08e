#pragma once

// Answers a call of the meetings, transcript, hotwords or materials area
// after the time the work would take with a real service, off the
// worker's back: the reply is posted by a later job, so other calls are
// served meanwhile. A fault injected for the
// operation answers in place of the body; a MeetingError answers with its
// code, any other failure with "INTERNAL_ERROR".

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "meetings/meeting_engine.h"
#include "meetings/meeting_error.h"
#include "runtime/call.h"
#include "runtime/scheduler.h"

namespace cfcore {

// extraction: reading a meeting's background for its hotwords.
enum class SimulatedWork { start, transition, read, extraction };

// A duration drawn from the range of the kind of work, in milliseconds of
// the core's clock.
std::int64_t simulatedWorkMs(SimulatedWork work);
std::string injectedFailureMessage(const std::string& code);

template <typename R, ErrorReply E, typename Body>
void answerAfterWork(MeetingEngine& engine, const char* operation, SimulatedWork work, Call<R, E> call, Body body)
{
    Scheduler::instance().runAfterWork(simulatedWorkMs(work), [&engine, operation, call, body]() mutable {
        if (const std::optional<std::string> code = engine.takeInjectedFailure(operation))
            return call.error(*code, injectedFailureMessage(*code));
        try {
            body(call);
        } catch (const MeetingError& e) {
            call.error(e.code(), e.what());
        } catch (const std::exception& e) {
            call.error(kInternalError, e.what());
        }
    });
}

} // namespace cfcore
