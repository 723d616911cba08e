/*
 * Gives the hint's stage words and the blinking dots' opacities.
 */
#include "features/qa/ui/qa_thinking_hint.h"

#include <algorithm>
#include <cmath>

namespace cf {

QString thinkingStageWord(RagThinkingStage stage)
{
    switch (stage) {
    case RagThinkingStage::none:
        return {};
    case RagThinkingStage::reviewing:
        return QStringLiteral("正在回顾会议内容");
    case RagThinkingStage::searching:
        return QStringLiteral("正在检索相关片段");
    case RagThinkingStage::composing:
        return QStringLiteral("正在组织回答");
    }
    return {};
}

double thinkingDotOpacity(double t, int index)
{
    // The opacity ranges from 0.3 to 1.0 and peaks at t = index/3; at t=0.5, dot 1 gets
    // 0.3+0.7×0.5 = 0.65.
    return 0.3 + 0.7 * (1.0 - std::min(1.0, std::abs(3.0 * t - index)));
}

} // namespace cf
