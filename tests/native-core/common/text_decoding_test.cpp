// The text of a file in whatever encoding its editor chose, told by the
// detector: decoded when the encoding is told with confidence, refused in
// words for the user when it is not, never stored garbled.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "common/text_decoding.h"

namespace cfcore {
namespace {

constexpr char kUndetermined[] = "无法确定文本编码，请将文件另存为 UTF-8 编码后重试";

// "大家好，今天我們討論專案進度" and "張三負責測試，下週發佈" as SubRip cues in Big5.
const std::string kBig5Subtitle =
    "1\r\n00:00:01,000 --> 00:00:03,000\r\n\xA4j\xAE" "a\xA6n\xA1" "A\xA4\xB5\xA4\xD1\xA7\xDA\xAD\xCC\xB0Q\xBD\xD7"
    "\xB1M\xAE\xD7\xB6i\xAB\xD7\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\n\xB1i\xA4T\xADt\xB3" "d\xB4\xFA\xB8\xD5"
    "\xA1" "A\xA4U\xB6g\xB5o\xA7G\r\n";

struct DecodedCase {
    const char* name;
    std::string bytes;
    std::string text;

    friend void PrintTo(const DecodedCase& c, std::ostream* out) { *out << c.name; }
};

class DecodedTextTest : public testing::TestWithParam<DecodedCase> {};

TEST_P(DecodedTextTest, isTheTextTheBytesHold)
{
    EXPECT_EQ(decodeTextFile(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodedTextTest,
    testing::Values(
        // Nothing to guess, however short.
        DecodedCase{"oneAsciiByte", "a", "a"},
        DecodedCase{"shortAscii", "ok\n", "ok\n"},
        DecodedCase{"big5Subtitle", kBig5Subtitle,
                    "1\r\n00:00:01,000 --> 00:00:03,000\r\n大家好，今天我們討論專案進度\r\n\r\n"
                    "2\r\n00:00:04,000 --> 00:00:06,000\r\n張三負責測試，下週發佈\r\n"},
        DecodedCase{"gb18030Lines",
                    "\xBD\xF1\xCC\xEC\xCC\xD6\xC2\xDB\xC8\xFD\xBC\xFE\xCA\xC2\xA3\xBA\xB7\xA2\xB2\xBC\xBC\xC6\xBB\xAE"
                    "\xA1\xA2\xCA\xD0\xB3\xA1\xD4\xA4\xCB\xE3\xBA\xCD\xD6\xA7\xB8\xB6\xC4\xA3\xBF\xE9\n"
                    "\xD5\xC5\xC8\xFD\xB8\xBA\xD4\xF0\xD5\xFB\xC0\xED\xD0\xE8\xC7\xF3\xCE\xC4\xB5\xB5\n",
                    "今天讨论三件事：发布计划、市场预算和支付模块\n张三负责整理需求文档\n"},
        DecodedCase{"shiftJis",
                    "\x89\xEF\x8B" "c\x82\xCC\x8B" "c\x8E\x96\x98^\x81" "F\x93" "c\x92\x86\x82\xB3\x82\xF1\x82\xAA\x92S"
                    "\x93\x96\x82\xB5\x82\xDC\x82\xB7\x81" "B",
                    "会議の議事録：田中さんが担当します。"},
        // A single-byte encoding, on enough letters outside ASCII to tell it.
        DecodedCase{"windows1251",
                    "\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB \xF1\xEE\xE2\xE5\xF9\xE0\xED\xE8\xFF: \xC8\xE2\xE0\xED "
                    "\xEE\xF2\xE2\xE5\xF7\xE0\xE5\xF2 \xE7\xE0 \xF2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5.",
                    "Протокол совещания: Иван отвечает за тестирование."}),
    [](const testing::TestParamInfo<DecodedCase>& row) { return std::string(row.param.name); });

struct RefusedCase {
    const char* name;
    std::string bytes;

    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class UndeterminedTextTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(UndeterminedTextTest, isRefusedNotGarbled)
{
    try {
        const std::string text = decodeTextFile(GetParam().bytes);
        ADD_FAILURE() << "decoded as " << text;
    } catch (const TextDecodingError& e) {
        EXPECT_STREQ(e.what(), kUndetermined);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, UndeterminedTextTest,
    testing::Values(
        // "好的": the detector says Windows-1252 of either.
        RefusedCase{"fewGbkCharacters", "\xBA\xC3\xB5\xC4"},
        RefusedCase{"fewBig5Characters", "\xA6n\xAA\xBA"},
        // "项目周会" in GBK: the detector names nothing.
        RefusedCase{"noVerdict", "\xCF\xEE\xC4\xBF\xD6\xDC\xBB\xE1"},
        // Too few letters to tell Latin-1 from its neighbours.
        RefusedCase{"shortLatin", "Caf\xE9 No\xEBl \xE0 Paris"},
        // Big5 by its statistics, but its last character is cut.
        RefusedCase{"big5CutShort", kBig5Subtitle + "\xA4"}),
    [](const testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace cfcore
