#pragma once

// Answers a call after the time the work would take with a real service,
// off the worker's back: the reply is posted by a later job, so other calls
// are served meanwhile. A fault a test injected for the operation answers
// in place of the work.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "runtime/call.h"
#include "runtime/scheduler.h"

namespace cfcore {

// extraction: reading a meeting's background for its hotwords.
enum class SimulatedWork { start, transition, read, extraction };

// A duration drawn from the range of the kind of work, in milliseconds of
// the core's clock.
std::int64_t simulatedWorkMs(SimulatedWork work);

// The failures a test asked for, by operation (its name in the interface):
// each call of the operation takes the next one. Set only through the test
// hooks; worker thread only.
class InjectedFaults final {
public:
    // The next `count` calls of `operation` fail with `code`, in place of
    // whatever was asked before.
    void failNext(const std::string& operation, int count, const std::string& code);
    // The code the call of `operation` fails with, if any.
    std::optional<std::string> take(const std::string& operation);

private:
    std::map<std::string, std::deque<std::string>> m_codes;
};

std::string injectedFailureMessage(const std::string& code);

// Runs `answer(call)` once the simulated work is done, unless a fault was
// injected for `operation`: then the call fails with it.
template <typename R, ErrorReply E, typename Answer>
void answerAfterWork(Scheduler& scheduler, InjectedFaults& faults, const char* operation, SimulatedWork work,
                     Call<R, E> call, Answer answer)
{
    scheduler.runAfterWork(simulatedWorkMs(work), [&faults, operation, call, answer]() mutable {
        if (const std::optional<std::string> code = faults.take(operation))
            return call.error(*code, injectedFailureMessage(*code));
        answer(call);
    });
}

} // namespace cfcore
