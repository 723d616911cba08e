// What a speaker row shows and how named speakers are counted for the
// usage event.

#include "features/speakers/logic/speaker_labels.h"

#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

namespace cf {
namespace {

// One row: an entry, its place in the list, and the expected named flag, caption and avatar text.
struct RowCase {
    const char* name;
    SpeakerEntry entry;
    int position;
    bool named;
    QString caption;
    QString avatar;
};

// gtest uses this to print a failing case by its name instead of raw bytes.
void PrintTo(const RowCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpeakerRowTextTest : public testing::TestWithParam<RowCase> {};

// All three functions are checked against the same entry and position.
TEST_P(SpeakerRowTextTest, CaptionAndAvatar)
{
    const RowCase& c = GetParam();
    EXPECT_EQ(isSpeakerNamed(c.entry), c.named);
    EXPECT_EQ(speakerCaption(c.entry, c.position), c.caption);
    EXPECT_EQ(speakerAvatarText(c.entry, c.position), c.avatar);
}

// A named row shows its label and its first code point. An unnamed row counts from its place:
// position 0 gives "发言人 1" and "1", and position 2 gives "3". An empty label is not named, gets an
// empty caption, and still uses the position for the avatar. The final argument names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerRowTextTest,
    testing::Values(
        RowCase{"Chinese", {0, QStringLiteral("王总")}, 0, true, QStringLiteral("王总"), QStringLiteral("王")},
        RowCase{"Latin", {1, QStringLiteral("Ann")}, 1, true, QStringLiteral("Ann"), QStringLiteral("A")},
        // Outside the basic plane: a surrogate pair is one code point.
        RowCase{"SurrogatePair", {2, QStringLiteral("𠀋先生")}, 0, true, QStringLiteral("𠀋先生"), QStringLiteral("𠀋")},
        RowCase{"Emoji", {2, QStringLiteral("😀小李")}, 0, true, QStringLiteral("😀小李"), QStringLiteral("😀")},
        RowCase{"EmojiSequenceKeepsItsFirstCodePoint", {2, QStringLiteral("👨‍👩‍👧")}, 0, true,
                QStringLiteral("👨‍👩‍👧"), QStringLiteral("👨")},
        // Counts by place in the list, not by id.
        RowCase{"UnnamedAtPositionZeroWithIdThree", {3, std::nullopt}, 0, false, QStringLiteral("发言人 1"),
                QStringLiteral("1")},
        RowCase{"EmptyLabelShowsAnEmptyCaption", {4, QString()}, 2, false, QString(), QStringLiteral("3")}),
    [](const testing::TestParamInfo<RowCase>& param) { return std::string(param.param.name); });

// Ids 0 and up can be named, while negative ids cannot.
TEST(SpeakerNameable, OnlyIdentifiedSpeakers)
{
    EXPECT_TRUE(isSpeakerNameable(0));
    EXPECT_TRUE(isSpeakerNameable(12));
    EXPECT_FALSE(isSpeakerNameable(-1));
    EXPECT_FALSE(isSpeakerNameable(-7));
}

// Leading and trailing spaces and tabs are removed and the inner space is kept. Blank text and a
// null QString both give nullopt.
TEST(SpeakerLabelFromField, TrimsAndTurnsBlankIntoNone)
{
    EXPECT_EQ(speakerLabelFromField(QStringLiteral("  王总 ")), std::optional<QString>(QStringLiteral("王总")));
    EXPECT_EQ(speakerLabelFromField(QStringLiteral("李 四")), std::optional<QString>(QStringLiteral("李 四")));
    EXPECT_EQ(speakerLabelFromField(QStringLiteral(" \t ")), std::nullopt);
    EXPECT_EQ(speakerLabelFromField(QString()), std::nullopt);
}

// A count of named speakers and the bucket expected for it, with nullopt meaning no bucket.
struct BucketCase {
    int named;
    std::optional<QString> bucket;
};

void PrintTo(const BucketCase& c, std::ostream* out)
{
    *out << c.named;
}

class SpeakerCountBucketTest : public testing::TestWithParam<BucketCase> {};

TEST_P(SpeakerCountBucketTest, Dimension)
{
    EXPECT_EQ(speakerCountBucket(GetParam().named), GetParam().bucket);
}

// Boundaries: 0 gives no bucket, 1 and 2 each have their own bucket, 3 through 5 share "3_5", and
// 6 or more give "gt_5".
INSTANTIATE_TEST_SUITE_P(Cases, SpeakerCountBucketTest,
                         testing::Values(BucketCase{0, std::nullopt}, BucketCase{1, QStringLiteral("1")},
                                         BucketCase{2, QStringLiteral("2")}, BucketCase{3, QStringLiteral("3_5")},
                                         BucketCase{5, QStringLiteral("3_5")}, BucketCase{6, QStringLiteral("gt_5")},
                                         BucketCase{40, QStringLiteral("gt_5")}));

// Of the five entries, "  ", the null QString and nullopt do not count, while " 乙 " does, giving
// 2.
TEST(NamedSpeakerCount, CountsLabelsThatAreNotBlank)
{
    EXPECT_EQ(namedSpeakerCount({{0, QStringLiteral("甲")}, {1, QStringLiteral("  ")}, {2, QString()},
                                 {3, std::nullopt}, {4, QStringLiteral(" 乙 ")}}),
              2);
    EXPECT_EQ(namedSpeakerCount({}), 0);
}

} // namespace
} // namespace cf
