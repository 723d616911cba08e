/*
 * Draws durations for simulated work from a fixed range per kind, keeps per-operation queues of
 * injected failure codes, and maps a code to the message the user sees.
 */
#include "runtime/simulated_work.h"

#include <sodium.h>

namespace cfcore {

std::int64_t simulatedWorkMs(SimulatedWork work)
{
    struct Range {
        std::uint32_t from;
        std::uint32_t to;
    };
    // sodium_init runs once, before the first randombytes_uniform; its result is not checked.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    const Range range = work == SimulatedWork::extraction   ? Range{1000, 2000}
                        : work == SimulatedWork::start      ? Range{300, 800}
                        : work == SimulatedWork::transition ? Range{100, 300}
                                                            : Range{10, 50};
    // randombytes_uniform(n) gives 0..n-1, so the + 1 makes the top inclusive: start gives 300 to
    // 800 ms.
    return range.from + randombytes_uniform(range.to - range.from + 1);
}

void InjectedFaults::failNext(const std::string& operation, int count, const std::string& code)
{
    // operator[] creates the queue if needed. Clearing drops earlier requests, and a count of 0 or
    // less leaves no failures queued.
    auto& codes = m_codes[operation];
    codes.clear();
    for (int i = 0; i < count; ++i)
        codes.push_back(code);
}

std::optional<std::string> InjectedFaults::take(const std::string& operation)
{
    auto it = m_codes.find(operation);
    if (it == m_codes.end() || it->second.empty())
        return std::nullopt;
    std::string code = std::move(it->second.front());
    // Failures are taken front first; an emptied queue stays in the map and yields nullopt.
    it->second.pop_front();
    return code;
}

std::string injectedFailureMessage(const std::string& code)
{
    if (code == wireCode(CoreErrorCode::networkError))
        return "网络连接失败，请检查网络后重试";
    if (code == wireCode(CoreErrorCode::asrUpstreamFail))
        return "语音识别服务暂时不可用，请稍后重试";
    // Any other code gets the general "service unavailable" message.
    return "服务暂时不可用，请稍后重试";
}

} // namespace cfcore
