#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/recogniser.h"

// The bundled meeting dialogue the stand-in recogniser "hears". A line's
// text may mark a term as {right form|misheard form}: it comes out right
// only when a hotword names it.
namespace cfcore::recognition {

struct DialogueLine {
    std::string_view voice;
    std::string_view text;
};

// The lines in order; a meeting longer than the dialogue starts it again.
const std::vector<DialogueLine>& dialogueLines();

// The voices in order of first appearance; `voiceIndexOf` gives a line's.
const std::vector<std::string_view>& dialogueVoices();
int voiceIndexOf(const DialogueLine& line);

// The text as recognised with the given hotwords: each marked term in its
// right form when a hotword equals it (ignoring ASCII case and surrounding
// blanks), else in its misheard form.
std::string renderDialogueText(std::string_view marked, const std::vector<HotwordHint>& hotwords);

// The right forms of the marked terms in a line's text, in order.
std::vector<std::string> markedTerms(std::string_view marked);

} // namespace cfcore::recognition
