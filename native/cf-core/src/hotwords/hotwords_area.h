#pragma once

#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// Hotwords for a meeting's recognition: extracted from its background text
// (a cloud feature, so refused while cloud features are off), made into a
// phrase table, and kept on the meeting's row. Words the user corrected in
// a transcript join the hotwords of every later extraction and phrase table.
class HotwordsArea final : public HotwordsHandlers {
public:
    explicit HotwordsArea(CoreContext& context) : m_context(context) {}

    void hotwordExtract(Call<std::vector<cfcore::Hotword>> call, HotwordExtractArgs args) override;
    void createPhrases(Call<cfcore::PhrasesResponse> call, CreatePhrasesArgs args) override;
    void markPhrasesDone(Call<void> call, MarkPhrasesDoneArgs args) override;
    void hotwordUserCorrect(Call<void> call, HotwordUserCorrectArgs args) override;

private:
    CoreContext& m_context;
};

} // namespace cfcore
