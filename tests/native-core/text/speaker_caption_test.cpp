// How the core names a speaker in a note and in a search hit.

#include "text/speaker_caption.h"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace cfcore {
namespace {

struct CaptionCase {
    const char* name;
    // Counted from zero: the caption shows the id plus one.
    std::int64_t speakerId;
    std::optional<std::string> label;
    const char* caption;
};

void PrintTo(const CaptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpeakerCaptionTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(SpeakerCaptionTest, NamesTheLabelElseTheNumberCountedFromOne)
{
    // speakerCaption gives the label when it is not blank, and otherwise "发言人" followed by the id
    // plus one.
    EXPECT_EQ(speakerCaption(GetParam().speakerId, GetParam().label), GetParam().caption);
}

// Labels that are empty or contain only spaces, tabs or an ideographic space fall back to the
// number; any other label is kept with its spaces. An id of -1 gives "未知发言人" even with a label.
// The largest 32-bit id gives 4294967296, so adding one does not wrap.
INSTANTIATE_TEST_SUITE_P(
    Speakers, SpeakerCaptionTest,
    testing::Values(CaptionCase{"label", 0, std::string("王磊"), "王磊"},
                    CaptionCase{"labelKeptAsWritten", 1, std::string(" 王 磊 "), " 王 磊 "},
                    CaptionCase{"noLabel", 0, std::nullopt, "发言人 1"},
                    CaptionCase{"emptyLabel", 9, std::string(), "发言人 10"},
                    CaptionCase{"spacesOnly", 2, std::string("  "), "发言人 3"},
                    CaptionCase{"ideographicSpaceOnly", 2, std::string("\xE3\x80\x80\t"), "发言人 3"},
                    CaptionCase{"notUtf8IsNoBlank", 2, std::string("\xFF "), "\xFF "},
                    CaptionCase{"unidentifiedEvenWithALabel", -1, std::string("王磊"), "未知发言人"},
                    CaptionCase{"largeNumber", 4'294'967'295, std::nullopt, "发言人 4294967296"}),
    [](const testing::TestParamInfo<CaptionCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace cfcore
