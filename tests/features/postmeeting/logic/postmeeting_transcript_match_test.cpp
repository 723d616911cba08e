// The live match count of the find field, which must equal what the core's
// replace-all replaces.

#include "features/postmeeting/logic/postmeeting_transcript_match.h"

#include <ostream>

#include <gtest/gtest.h>

namespace cf {
namespace {

// Each text becomes one segment. `count` is the number of matches the core's replace-all would
// replace across all of them.
struct MatchCase {
    const char* name;
    QList<QString> texts;
    QString find;
    qsizetype count;
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class TranscriptMatchCountTest : public testing::TestWithParam<MatchCase> {};

TEST_P(TranscriptMatchCountTest, CountsLikeTheCoresReplaceAll)
{
    const MatchCase& c = GetParam();
    QList<TranscriptSegment> segments;
    for (const QString& text : c.texts)
        segments.append({QStringLiteral("s"), QStringLiteral("m"), 0, text, 0, 0, SegmentSource::final_, 0});
    EXPECT_EQ(transcriptMatchCount(segments, c.find), c.count);
}

// Matches do not overlap: "aaaa" holds "aa" twice and "aaa" once, giving 3. Case matters. An empty
// find counts 0. A dot is taken literally. A match cannot span two segments. Half of a surrogate
// pair does not match inside a whole emoji.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptMatchCountTest,
    testing::Values(
        MatchCase{"NeverOverlapping", {QStringLiteral("aaaa"), QStringLiteral("aaa")}, QStringLiteral("aa"), 3},
        MatchCase{"CaseSensitive", {QStringLiteral("AI ai Ai")}, QStringLiteral("AI"), 1},
        MatchCase{"EmptyFind", {QStringLiteral("abc")}, QString(), 0},
        MatchCase{"OneSpace", {QStringLiteral("a b  c"), QStringLiteral(" ")}, QStringLiteral(" "), 4},
        MatchCase{"NotAcrossSegments", {QStringLiteral("项"), QStringLiteral("目")}, QStringLiteral("项目"), 0},
        MatchCase{"NoPatterns", {QStringLiteral("a.c abc")}, QStringLiteral("a.c"), 1},
        MatchCase{"Chinese", {QStringLiteral("灰度发布，灰度"), QStringLiteral("发布会")}, QStringLiteral("灰度"), 2},
        MatchCase{"OutsideTheBasicPlane", {QStringLiteral("😀😀x")}, QStringLiteral("😀"), 2},
        MatchCase{"HalfASurrogatePair", {QStringLiteral("😀")}, QString(QChar(0xD83D)), 0},
        MatchCase{"NoSegments", {}, QStringLiteral("a"), 0}),
    [](const testing::TestParamInfo<MatchCase>& row) { return row.param.name; });

} // namespace
} // namespace cf
