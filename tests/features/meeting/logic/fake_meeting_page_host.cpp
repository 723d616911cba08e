/*
 * Implements the fake host's two coroutine dialogs. confirm records each request, awaits
 * confirmGate when one is set so a test can hold the answer back, then pops the next scripted
 * answer, or returns false once none remain. askSensitiveConsent counts its calls and returns
 * agreeToConsent.
 */
#include "features/meeting/logic/fake_meeting_page_host.h"

namespace cf::test {

FakeMeetingPageHost::~FakeMeetingPageHost() = default;

QCoro::Task<bool> FakeMeetingPageHost::confirm(QString title, QString message, QString confirmLabel, bool destructive)
{
    confirmations.push_back({title, message, confirmLabel, destructive});
    if (confirmGate)
        co_await GateAwaiter{*confirmGate};
    bool answer = false;
    if (!confirmAnswers.empty()) {
        answer = confirmAnswers.front();
        confirmAnswers.pop_front();
    }
    co_return answer;
}

QCoro::Task<bool> FakeMeetingPageHost::askSensitiveConsent()
{
    ++consentAsked;
    co_return agreeToConsent;
}

} // namespace cf::test
