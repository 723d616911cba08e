#pragma once

#include <QString>

#include "features/qa/logic/rag_qa_controller.h"

namespace cf {

// While an answer has no text yet its row shows a hint: a sparkle, the
// stage's word and three blinking dots, all in the secondary text colour.

// The hint word of a thinking stage; empty for none.
QString thinkingStageWord(RagThinkingStage stage);

// Opacity of blinking dot `index` (0, 1 or 2) at phase `t` in [0, 1): the
// brightness walks from the first dot to the third.
double thinkingDotOpacity(double t, int index);

// One walk of the dots, repeated while the hint shows.
inline constexpr int kThinkingCycleMs = 1200;

} // namespace cf
