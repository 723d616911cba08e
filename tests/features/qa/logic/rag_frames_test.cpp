// The answer stream's text protocol: which kind each item is, the code and
// message of an error frame, which citation payloads are accepted, and the
// stored failure marker.

#include "features/qa/logic/rag_frames.h"

#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

namespace cf {
namespace {

// Tests for the answer stream's frame functions. classifyRagItem sorts an item into done,
// thinking, citations, error or text only by its exact form. The error-frame functions take the
// detail, split off a code and map it to user text, while parseCitationsFrame validates a HITS
// payload and returns citations or an error. isFailureMarker recognises the stored failure marker.
// Each table runs one check per named case, and PrintTo lets gtest show only the case name.
struct KindCase {
    const char* name;
    const char* item;
    RagFrameKind kind;
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.name;
}

class RagItemKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(RagItemKindTest, ClassifiesTheItemAsReceived)
{
    EXPECT_EQ(classifyRagItem(QString::fromUtf8(GetParam().item)), GetParam().kind);
}

// Markers must make up the whole item, with no surrounding space, no line feed and no case change,
// and halves of a marker stay text. A citations item needs "[HITS: " with its space, a final
// bracket and no line feed. Its payload is not parsed here, so bad JSON still counts as citations.
// Error frames follow the same one-line rule, and the failure marker is never a stream kind, so it
// reads as text.
INSTANTIATE_TEST_SUITE_P(
    Items, RagItemKindTest,
    testing::Values(
        KindCase{"done", "[DONE]", RagFrameKind::done},
        KindCase{"thinking", "[THINKING]", RagFrameKind::thinking},
        KindCase{"doneWithLeadingSpace", " [DONE]", RagFrameKind::text},
        KindCase{"doneWithLineFeed", "[DONE]\n", RagFrameKind::text},
        KindCase{"halfOfDone", "[DO", RagFrameKind::text},
        KindCase{"otherHalfOfDone", "NE]", RagFrameKind::text},
        KindCase{"thinkingLowerCase", "[thinking]", RagFrameKind::text},
        KindCase{"hits", "[HITS: []]", RagFrameKind::citations},
        KindCase{"hitsWithBadJsonIsStillCitations", "[HITS: {not json}]", RagFrameKind::citations},
        KindCase{"hitsWithoutClosingBracket", "[HITS: [{\"a\":1}", RagFrameKind::text},
        KindCase{"hitsOverTwoLines", "[HITS: [\n{}]]", RagFrameKind::text},
        KindCase{"hitsWithoutSpace", "[HITS:[]]", RagFrameKind::text},
        KindCase{"error", "[ERROR: NETWORK_ERROR|timeout]", RagFrameKind::error},
        KindCase{"errorWithoutClosingBracket", "[ERROR: NETWORK_ERROR|timeout", RagFrameKind::text},
        KindCase{"errorWithLineFeed", "[ERROR: NETWORK_ERROR|a\nb]", RagFrameKind::text},
        KindCase{"emptyItem", "", RagFrameKind::text},
        KindCase{"markdown", "**要点** [1]", RagFrameKind::text},
        KindCase{"failureMarkerInStream", "[FAILED: timeout]", RagFrameKind::text}),
    [](const testing::TestParamInfo<KindCase>& row) { return std::string(row.param.name); });

struct ErrorCase {
    const char* name;
    const char* frame;
    std::optional<CfErrorCode> code;
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class RagErrorFrameTest : public testing::TestWithParam<ErrorCase> {};

// The code is the part of the detail before the first bar; a missing or unknown code falls back to
// the generic answer-failed message.
TEST_P(RagErrorFrameTest, FindsTheCodeBeforeTheFirstBarAndItsMessage)
{
    const QString frame = QString::fromUtf8(GetParam().frame);
    // Every case in the table is a well-formed error frame, so this assert only guards the table
    // itself.
    ASSERT_TRUE(isErrorFrame(frame));
    const std::optional<CfErrorCode> code = splitErrorFrameCode(errorFrameDetail(frame));
    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(ragErrorMessage(code), QString::fromUtf8(GetParam().message));
}

// Traced: "NETWORK_ERROR|" still yields a code because only the bar matters, not the text after
// it. No bar, a leading bar, lower case or an extra leading space all give no code. With several
// bars the first segment wins, so CLOUD_DISABLED is found and the later LLM_UPSTREAM_FAIL is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Frames, RagErrorFrameTest,
    testing::Values(
        ErrorCase{"networkWithDetail", "[ERROR: NETWORK_ERROR|connect timed out]", CfErrorCode::networkError,
                  "网络连接失败，请检查网络后重试"},
        ErrorCase{"networkWithEmptyDetail", "[ERROR: NETWORK_ERROR|]", CfErrorCode::networkError,
                  "网络连接失败，请检查网络后重试"},
        ErrorCase{"codeWithoutBar", "[ERROR: NETWORK_ERROR]", std::nullopt, "回答失败，请重试"},
        ErrorCase{"barFirst", "[ERROR: |NETWORK_ERROR]", std::nullopt, "回答失败，请重试"},
        ErrorCase{"lowerCaseCode", "[ERROR: network_error|x]", std::nullopt, "回答失败，请重试"},
        ErrorCase{"codeWithSpace", "[ERROR:  NETWORK_ERROR|x]", std::nullopt, "回答失败，请重试"},
        ErrorCase{"unknownCode", "[ERROR: SOMETHING_ELSE|x]", std::nullopt, "回答失败，请重试"},
        ErrorCase{"splitsAtTheFirstBar", "[ERROR: CLOUD_DISABLED|a|LLM_UPSTREAM_FAIL]", CfErrorCode::cloudDisabled,
                  "云端功能已停用，可在「设置 → 云端功能」开启后使用"},
        ErrorCase{"contentTooLong", "[ERROR: CONTENT_TOO_LONG|2001]", CfErrorCode::contentTooLong,
                  "会议内容过长，无法生成纪要"},
        ErrorCase{"llmUpstream", "[ERROR: LLM_UPSTREAM_FAIL|502]", CfErrorCode::llmUpstreamFail,
                  "AI 服务暂时不可用，请稍后重试"},
        ErrorCase{"internal", "[ERROR: INTERNAL_ERROR|core message]", CfErrorCode::internalError,
                  "出现未知错误，请重试"},
        ErrorCase{"emptyDetail", "[ERROR: ]", std::nullopt, "回答失败，请重试"}),
    [](const testing::TestParamInfo<ErrorCase>& row) { return std::string(row.param.name); });

// The detail runs up to the last bracket, so an inner bracket stays in it: "[ERROR:
// NETWORK_ERROR|a]b]" gives "NETWORK_ERROR|a]b".
TEST(RagErrorFrameDetailTest, IsTheTextBetweenPrefixAndFinalBracket)
{
    EXPECT_EQ(errorFrameDetail(QStringLiteral("[ERROR: NETWORK_ERROR|a]b]")), QStringLiteral("NETWORK_ERROR|a]b"));
}

// One citations case: the raw payload and the number of citations expected.
struct HitsCase {
    const char* name;
    const char* payload;
    // -1: refused as a whole.
    int accepted;
};

void PrintTo(const HitsCase& c, std::ostream* out)
{
    *out << c.name;
}

class RagHitsPayloadTest : public testing::TestWithParam<HitsCase> {};

TEST_P(RagHitsPayloadTest, AcceptsOnlyAListOfWellFormedHits)
{
    // Wraps the payload in the HITS prefix and a final bracket, so each case only varies what sits
    // between them.
    const QString frame = QStringLiteral("[HITS: ") + QString::fromUtf8(GetParam().payload) + QLatin1Char(']');
    const RagCitationsParse parsed = parseCitationsFrame(frame);
    // A refused payload must also carry a non-empty error text.
    if (GetParam().accepted < 0) {
        EXPECT_FALSE(parsed.accepted());
        EXPECT_FALSE(parsed.error.isEmpty());
        return;
    }
    ASSERT_TRUE(parsed.accepted()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.citations->size(), GetParam().accepted);
}

// Builds one valid hit with every required field; the extra argument adds keys before the closing
// brace.
#define CF_HIT(extra)                                                                                              \
    "{\"meetingId\":\"m1\",\"meetingTitle\":\"周会\",\"text\":\"t\",\"meetingDate\":1715328000000,\"score\":0.5," \
    "\"sourceType\":\"segment\"" extra "}"

// Rules traced: the score may be an integer, but meetingDate, startedAt and endedAt must be
// integers, so 1.0 and 2000.5 are refused, while null times pass. Unknown keys are ignored. The
// payload must be exactly one JSON array, and one bad element refuses the whole list. meetingId
// and sourceType must be non-empty, text is required, and meetingTitle must be a string, not null.
INSTANTIATE_TEST_SUITE_P(
    Payloads, RagHitsPayloadTest,
    testing::Values(
        HitsCase{"emptyList", "[]", 0},
        HitsCase{"oneHit", "[" CF_HIT("") "]", 1},
        HitsCase{"twoHits", "[" CF_HIT("") "," CF_HIT("") "]", 2},
        HitsCase{"integerScore", "[{\"meetingId\":\"m\",\"meetingTitle\":\"\",\"text\":\"\",\"meetingDate\":1,"
                                 "\"score\":3,\"sourceType\":\"s\"}]",
                 1},
        HitsCase{"integerTimes", "[" CF_HIT(",\"startedAt\":1000,\"endedAt\":2000") "]", 1},
        HitsCase{"nullTimes", "[" CF_HIT(",\"startedAt\":null,\"endedAt\":null") "]", 1},
        HitsCase{"extraKeys", "[" CF_HIT(",\"segmentId\":\"s9\",\"speaker\":2") "]", 1},
        HitsCase{"object", "{\"meetingId\":\"m1\"}", -1},
        HitsCase{"notJson", "[{meetingId:m1}]", -1},
        HitsCase{"empty", "", -1},
        HitsCase{"trailingGarbage", "[] []", -1},
        HitsCase{"stringScoreBesideValidHit",
                 "[" CF_HIT("") ",{\"meetingId\":\"m2\",\"meetingTitle\":\"\",\"text\":\"\",\"meetingDate\":1,"
                 "\"score\":\"0.9\",\"sourceType\":\"s\"}]",
                 -1},
        HitsCase{"fractionMeetingDate", "[{\"meetingId\":\"m\",\"meetingTitle\":\"\",\"text\":\"\",\"meetingDate\":1.0,"
                                        "\"score\":1,\"sourceType\":\"s\"}]",
                 -1},
        HitsCase{"stringStartedAt", "[" CF_HIT(",\"startedAt\":\"1000\"") "]", -1},
        HitsCase{"fractionEndedAt", "[" CF_HIT(",\"endedAt\":2000.5") "]", -1},
        HitsCase{"emptyMeetingId", "[{\"meetingId\":\"\",\"meetingTitle\":\"\",\"text\":\"\",\"meetingDate\":1,"
                                   "\"score\":1,\"sourceType\":\"s\"}]",
                 -1},
        HitsCase{"emptySourceType", "[{\"meetingId\":\"m\",\"meetingTitle\":\"\",\"text\":\"\",\"meetingDate\":1,"
                                    "\"score\":1,\"sourceType\":\"\"}]",
                 -1},
        HitsCase{"missingText", "[{\"meetingId\":\"m\",\"meetingTitle\":\"\",\"meetingDate\":1,"
                                "\"score\":1,\"sourceType\":\"s\"}]",
                 -1},
        HitsCase{"nullTitle", "[{\"meetingId\":\"m\",\"meetingTitle\":null,\"text\":\"\",\"meetingDate\":1,"
                              "\"score\":1,\"sourceType\":\"s\"}]",
                 -1},
        HitsCase{"elementNotObject", "[\"m1\"]", -1}),
    [](const testing::TestParamInfo<HitsCase>& row) { return std::string(row.param.name); });

#undef CF_HIT

TEST(RagHitsFrameTest, YieldsIdAndTitleInElementOrderAndNamesAMissingField)
{
    const RagCitationsParse parsed = parseCitationsFrame(QString::fromUtf8(
        "[HITS: [{\"meetingId\":\"b\",\"meetingTitle\":\"乙\",\"text\":\"x\",\"meetingDate\":2,\"score\":1.5,"
        "\"sourceType\":\"note\"},{\"meetingId\":\"a\",\"meetingTitle\":\"\",\"text\":\"y\",\"meetingDate\":1,"
        "\"score\":0,\"sourceType\":\"segment\"}]]"));
    ASSERT_TRUE(parsed.accepted());
    // Citations keep the element order, b before a, and are not sorted; an empty title stays an
    // empty string.
    EXPECT_EQ(*parsed.citations,
              (QList<RagCitation>{{QStringLiteral("b"), QStringLiteral("乙"), QStringLiteral("x"), QStringLiteral("note")},
                                  {QStringLiteral("a"), QString(), QStringLiteral("y"), QStringLiteral("segment")}}));

    // The passage's segment and material file are taken when they are strings.
    const RagCitationsParse located = parseCitationsFrame(QString::fromUtf8(
        "[HITS: [{\"meetingId\":\"m\",\"meetingTitle\":\"\",\"text\":\"x\",\"meetingDate\":2,\"score\":1,"
        "\"sourceType\":\"segment\",\"startedAt\":5,\"endedAt\":9,\"segmentId\":\"s7\"},"
        "{\"meetingId\":\"m\",\"meetingTitle\":\"\",\"text\":\"y\",\"meetingDate\":2,\"score\":1,"
        "\"sourceType\":\"material\",\"fileName\":\"议程.md\",\"segmentId\":3}]]"));
    ASSERT_TRUE(located.accepted());
    EXPECT_EQ(located.citations->at(0).segmentId, QStringLiteral("s7"));
    EXPECT_EQ(located.citations->at(1).fileName, QStringLiteral("议程.md"));
    // A numeric segmentId is dropped without refusing the hit, unlike a badly typed required
    // field.
    EXPECT_EQ(located.citations->at(1).segmentId, QString()) << "a segment id that is no string is ignored";

    const RagCitationsParse refused = parseCitationsFrame(QStringLiteral("[HITS: [{\"meetingId\":\"a\"}]]"));
    // A hit missing its required fields is refused with this fixed error text.
    EXPECT_EQ(refused.error, QStringLiteral("citation 元素缺字段/类型不符（非合法 MemoryHit 形态）"));
}

TEST(RagFailureMarkerTest, IsOneLineInFailedBrackets)
{
    // The marker must start at the first character and use "[FAILED: " with its space, close with
    // a final bracket on the same line, and may carry an empty reason.
    EXPECT_TRUE(isFailureMarker(QStringLiteral("[FAILED: LLM_UPSTREAM_FAIL]")));
    EXPECT_TRUE(isFailureMarker(QStringLiteral("[FAILED: ]")));
    EXPECT_FALSE(isFailureMarker(QStringLiteral("[FAILED: a\nb]")));
    EXPECT_FALSE(isFailureMarker(QStringLiteral("[FAILED: timeout")));
    EXPECT_FALSE(isFailureMarker(QStringLiteral(" [FAILED: x]")));
    EXPECT_FALSE(isFailureMarker(QStringLiteral("[FAILED:x]")));
}

} // namespace
} // namespace cf
