// Feeds arbitrary bytes, as a question and as a reference material's
// Markdown, to the text layer of the full-text index: the question's terms
// and what a passage covers of them, the counting of terms in a passage,
// and a material's chunks. None may crash or read out of bounds, and what
// they give must stay within its bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/search_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first half asks, the second answers.
    const std::string_view question = input.substr(0, size / 2);
    const std::string_view passage = input.substr(size / 2);

    const cfcore::QuestionTerms terms(question, 64);
    if (terms.terms().size() > 64)
        std::abort();
    const double covered = terms.coverageOf(passage);
    if (!(covered >= 0.0 && covered <= 1.0))
        std::abort();

    const cfcore::TermCounter counter(terms.terms());
    std::vector<std::uint32_t> counts;
    const std::size_t tokens = counter.count(passage, counts);
    if (counts.size() != terms.terms().size())
        std::abort();
    for (const std::uint32_t count : counts) {
        if (count > tokens)
            std::abort();
    }

    for (const std::string& chunk : cfcore::materialChunksOf(input)) {
        if (chunk.empty() || chunk.size() > 600 || chunk.find('\n') != std::string::npos)
            std::abort();
    }
    (void)cfcore::comparableText(input);
    return 0;
}
