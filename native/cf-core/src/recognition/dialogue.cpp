/*
 * Serves a fixed scripted dialogue whose text carries marks of the form {right|misheard}.
 * renderDialogueText keeps a mark's right spelling only when a hotword hint names it, ignoring
 * case and blanks, and keeps the misheard spelling otherwise. markedTerms lists the right
 * spellings. Voices are numbered by their first appearance in the script.
 */
#include "recognition/dialogue.h"

#include <algorithm>
#include <array>

namespace cfcore::recognition {
namespace {

// The dialogue itself, one {voice, text} per utterance, kept in its own
// file so that it reads as a script.
constexpr DialogueLine kLines[] = {
#include "recognition/dialogue_text.inc"
};

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Compares after trimming ASCII blanks and folding only ASCII capitals, so " Sprint " equals
// "sprint". Other bytes must match exactly.
bool sameTerm(std::string_view a, std::string_view b)
{
    a = trimmed(a);
    b = trimmed(b);
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

struct Mark {
    std::size_t begin = 0; // the '{'
    std::size_t end = 0;   // one past the '}'
    std::string_view right;
    std::string_view misheard;
};

// The next well-formed mark at or after `from`; a stray brace is plain text.
bool nextMark(std::string_view text, std::size_t from, Mark& mark)
{
    // A '{' with no later '}' ends the search, leaving the rest as plain text. Content holding
    // another '{', as in "{a{b|c}", is skipped and the inner '{' is tried next. Content without
    // '|' is skipped too.
    for (std::size_t open = text.find('{', from); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos)
            return false;
        const std::string_view inside = text.substr(open + 1, close - open - 1);
        const std::size_t bar = inside.find('|');
        if (bar == std::string_view::npos || inside.find('{') != std::string_view::npos)
            continue;
        // The first '|' splits the mark, so the misheard part may itself contain '|'.
        mark = {open, close + 1, inside.substr(0, bar), inside.substr(bar + 1)};
        return true;
    }
    return false;
}

} // namespace

const std::vector<DialogueLine>& dialogueLines()
{
    static const std::vector<DialogueLine> lines(std::begin(kLines), std::end(kLines));
    return lines;
}

const std::vector<std::string_view>& dialogueVoices()
{
    // Voices are deduplicated by content in script order, once, on the first call.
    static const std::vector<std::string_view> voices = [] {
        std::vector<std::string_view> found;
        for (const DialogueLine& line : kLines) {
            if (std::find(found.begin(), found.end(), line.voice) == found.end())
                found.push_back(line.voice);
        }
        return found;
    }();
    return voices;
}

int voiceIndexOf(const DialogueLine& line)
{
    const auto& voices = dialogueVoices();
    // A voice that is not in the script gives the number of voices.
    return static_cast<int>(std::find(voices.begin(), voices.end(), line.voice) - voices.begin());
}

std::string renderDialogueText(std::string_view marked, const std::vector<HotwordHint>& hotwords)
{
    std::string text;
    text.reserve(marked.size());
    std::size_t at = 0;
    Mark mark;
    // Example: "plan the {sprint|spring}" with a hint "Sprint" renders "plan the sprint", and
    // without the hint "plan the spring". Text between marks is copied verbatim.
    while (nextMark(marked, at, mark)) {
        text.append(marked.substr(at, mark.begin - at));
        const bool hinted = std::any_of(hotwords.begin(), hotwords.end(),
                                        [&](const HotwordHint& hint) { return sameTerm(hint.word, mark.right); });
        text.append(hinted ? mark.right : mark.misheard);
        at = mark.end;
    }
    text.append(marked.substr(at));
    return text;
}

std::vector<std::string> markedTerms(std::string_view marked)
{
    std::vector<std::string> terms;
    Mark mark;
    for (std::size_t at = 0; nextMark(marked, at, mark); at = mark.end)
        terms.emplace_back(mark.right);
    return terms;
}

} // namespace cfcore::recognition
