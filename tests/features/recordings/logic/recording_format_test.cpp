// The texts of the recordings page: sizes, labels, saved paths and times.

#include "features/recordings/logic/recording_format.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QDateTime>

namespace cf {
namespace {

// One row of the size table: the byte count handed to formatSize and the exact text it must
// produce.
struct SizeCase {
    std::uint64_t bytes;
    const char* text;
};

// gtest finds this overload by argument-dependent lookup and prints a failing case by its byte
// count instead of the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.bytes;
}

class FormatSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FormatSizeTest, UsesTheLargestUnitUpToMegabytes)
{
    // Pins the unit switches: below 1024 bytes the count is shown whole, from 1024 in kilobytes
    // with one decimal, and from 1'048'576 in megabytes. 1'048'575 is one byte short of a
    // megabyte, so it shows as 1024.0 KB, and 5 GiB stays in megabytes as 5120.0 MB.
    EXPECT_EQ(formatSize(GetParam().bytes), QString::fromLatin1(GetParam().text));
}

// Each instance is named bytes_<count> after its input. For the saturating case, the largest
// signed 64-bit value, 9223372036854775807 bytes, divided by 1'048'576 is 8796093022207.99…, which
// rounds to the expected 8796093022208.0.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatSizeTest,
                         testing::Values(SizeCase{0, "0 B"}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1.0 KB"},
                                         SizeCase{1536, "1.5 KB"}, SizeCase{1'048'575, "1024.0 KB"},
                                         SizeCase{1'048'576, "1.0 MB"},
                                         SizeCase{5ull * 1024 * 1024 * 1024, "5120.0 MB"},
                                         // Beyond the signed range the size saturates instead of turning negative.
                                         SizeCase{std::numeric_limits<std::uint64_t>::max(), "8796093022208.0 MB"}),
                         [](const testing::TestParamInfo<SizeCase>& param) { return "bytes_" + std::to_string(param.param.bytes); });

TEST(RecordingLabel, ShowsAtMostTheFirstEightCharactersOfTheId)
{
    // Ids of 7 and 8 characters are kept whole, the long id is cut to its first eight, and an
    // empty id still gets the prefix and its space.
    const struct {
        const char* id;
        const char* label;
    } cases[] = {
        {"abcdefg", "录音 abcdefg"},
        {"abcdefgh", "录音 abcdefgh"},
        {"5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69", "录音 5f0c2a8e"},
        {"", "录音 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingLabel({QString::fromLatin1(c.id), 0, 0}), QString::fromUtf8(c.label)) << c.id;
}

TEST(TruncatePath, KeepsTheLastFortyCharactersOfALongerPath)
{
    // "/home/user/" is 11 characters, and 29 more make exactly 40, the limit; the ASSERT stops the
    // test if that arithmetic is ever off.
    const QString forty = QStringLiteral("/home/user/") + QString(29, QLatin1Char('a'));
    ASSERT_EQ(forty.size(), 40);
    EXPECT_EQ(truncatePath(forty), forty);
    // One extra leading character makes 41, so only the last 40 are kept, behind "...".
    EXPECT_EQ(truncatePath(QLatin1Char('x') + forty), QStringLiteral("...") + forty);
    EXPECT_EQ(truncatePath(QStringLiteral("/tmp/a.wav")), QStringLiteral("/tmp/a.wav"));
    const QString chinese = QStringLiteral("/home/用户/文档/") + QString(40, QChar(0x5F55));
    // Each of these CJK characters is a single UTF-16 unit, so the 40 repeated characters form the
    // whole kept tail and the directory part is dropped.
    EXPECT_EQ(truncatePath(chinese), QStringLiteral("...") + QString(40, QChar(0x5F55)));
}

TEST(TruncatePath, CountsCodePointsAndKeepsSurrogatePairsWhole)
{
    // These four UTF-8 bytes form one code point outside the Basic Multilingual Plane, so it takes
    // two UTF-16 units, which is why size() reports 41 for 40 code points.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA4");
    // 40 code points in 41 UTF-16 units.
    const QString forty = emoji + QStringLiteral("/home/user/") + QString(28, QLatin1Char('a'));
    ASSERT_EQ(forty.size(), 41);
    // At 40 code points nothing is cut, even though the string holds 41 UTF-16 units.
    EXPECT_EQ(truncatePath(forty), forty);
    EXPECT_EQ(truncatePath(QLatin1Char('x') + forty), QStringLiteral("...") + forty);
    const QString emojiTail = QStringLiteral("/home/") + QString(40, QLatin1Char('b')) + emoji;
    // 6 + 40 + 1 gives 47 code points; the last 40 are 39 'b' followed by the emoji, so the cut
    // falls between two 'b' and never splits the pair.
    EXPECT_EQ(truncatePath(emojiTail), QStringLiteral("...") + QString(39, QLatin1Char('b')) + emoji);
}

TEST(RecordingDetails, IsTheSizeAndTheTime)
{
    // The time is built in local time, so the expected "09:05" holds in whatever time zone the
    // test runs.
    const auto ms = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::LocalTime).toMSecsSinceEpoch();
    // The size text (1536 bytes is "1.5 KB") and the time as yyyy-MM-dd HH:mm are joined by " · ".
    EXPECT_EQ(recordingDetails({QStringLiteral("m1"), 1536, ms}), QStringLiteral("1.5 KB · 2025-03-07 09:05"));
    // A size of 0 replaces the size text with the damaged-file text, while the time is still
    // shown.
    EXPECT_EQ(recordingDetails({QStringLiteral("m1"), 0, ms}), QStringLiteral("录音文件已损坏 · 2025-03-07 09:05"))
        << "nothing of it can be read";
}

TEST(DefaultRecordingFileName, NamesTheMeeting)
{
    EXPECT_EQ(defaultRecordingFileName(QStringLiteral("m-1")), QStringLiteral("confera_recording_m-1.wav"));
}

TEST(CountRecordingsOlderThan, CountsOnlyThoseMadeBeforeTheCutoff)
{
    constexpr std::int64_t day = 86'400'000;
    // Times are in milliseconds; now is set far enough from zero that every subtraction below
    // stays positive.
    const std::int64_t now = 100 * day;
    const QList<RecordingInfo> recordings{
        {QStringLiteral("new"), 1, now - day},
        {QStringLiteral("at-cutoff"), 1, now - 7 * day},
        {QStringLiteral("just-older"), 1, now - 7 * day - 1},
        {QStringLiteral("old"), 1, now - 40 * day},
    };
    // The cutoff is now minus N days and only times strictly before it count. At 7 days, at-cutoff
    // sits exactly on the cutoff and is left out, while just-older and old give 2. At 30 days only
    // old, 40 days back, counts; at 90 none do; and an empty list gives 0.
    EXPECT_EQ(countRecordingsOlderThan(recordings, 7, now), 2);
    EXPECT_EQ(countRecordingsOlderThan(recordings, 30, now), 1);
    EXPECT_EQ(countRecordingsOlderThan(recordings, 90, now), 0);
    EXPECT_EQ(countRecordingsOlderThan({}, 7, now), 0);
}

} // namespace
} // namespace cf
