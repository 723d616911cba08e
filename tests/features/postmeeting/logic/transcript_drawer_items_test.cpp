/*
 * Tests the helpers behind the post-meeting transcript drawer: merging transcript segments with
 * network gaps, the gap duration and message texts, key-segment chip labels, hotword eligibility,
 * and a list model that applies new content through flush. The fixture builders give every segment
 * and gap meeting "m1" and fixed lengths, and describe turns a merged list into short strings so
 * each case compares as one string list. The merge cases run as one parameterized suite, each
 * named by its case. The model test checks that changed state reaches views as dataChanged on the
 * affected rows, not as a model reset.
 */
#include "features/postmeeting/logic/transcript_drawer_items.h"

#include <vector>

#include <gtest/gtest.h>

namespace cf {
namespace {

// Without an id the segment is named "s<startMs>", and each segment lasts 1000 ms, so
// segmentAt(5000) spans 5000 to 6000 with id "s5000".
TranscriptSegment segmentAt(qint64 startMs, QString id = {})
{
    TranscriptSegment segment{};
    segment.segmentId = id.isEmpty() ? QStringLiteral("s%1").arg(startMs) : id;
    segment.meetingId = QStringLiteral("m1");
    segment.startMs = startMs;
    segment.endMs = startMs + 1000;
    segment.text = QStringLiteral("text");
    return segment;
}

// A negative endMs stands for a 2000 ms gap, so gapAt(5000) spans 5000 to 7000 while gapAt(5000,
// 9000) spans 4000 ms.
NetworkGap gapAt(qint64 startMs, qint64 endMs = -1)
{
    return NetworkGap{QStringLiteral("m1"), startMs, endMs < 0 ? startMs + 2000 : endMs};
}

// "s<ms>" for a segment, "g<ms>" for a gap.
QStringList describe(const QList<TranscriptDrawerItem>& items)
{
    QStringList out;
    for (const TranscriptDrawerItem& item : items) {
        // Any item that is not a NetworkGap is read as a TranscriptSegment.
        if (const auto* gap = std::get_if<NetworkGap>(&item))
            out.append(QStringLiteral("g%1").arg(gap->startMs));
        else
            out.append(QStringLiteral("s%1").arg(std::get<TranscriptSegment>(item).startMs));
    }
    return out;
}

struct MergeCase {
    const char* name;
    QList<qint64> segments;
    QList<qint64> gaps;
    QStringList expected;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

// The cases show a single pass that never sorts: each list keeps its own order, and a gap goes out
// before the current segment only when its start is smaller. In "unsortedSmallerWaits", g5000
// waits behind g30000 and then comes out at once because 5000 < 40000. Gaps left over after the
// last segment are appended.
TEST_P(MergeTest, KeepsBothOrdersInOnePass)
{
    QList<TranscriptSegment> segments;
    for (const qint64 ms : GetParam().segments)
        segments.append(segmentAt(ms));
    QList<NetworkGap> gaps;
    for (const qint64 ms : GetParam().gaps)
        gaps.append(gapAt(ms));
    EXPECT_EQ(describe(mergeSegmentsAndGaps(segments, gaps)), GetParam().expected);
}

// The fourth argument names each instance after its case, so a failure reports "between" or
// "noGaps" rather than an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"between", {0, 10000, 20000, 40000}, {5000, 30000},
                  {"s0", "g5000", "s10000", "s20000", "g30000", "s40000"}},
        MergeCase{"sameStartComesAfter", {0, 10000}, {10000}, {"s0", "s10000", "g10000"}},
        MergeCase{"afterLast", {0, 10000}, {50000}, {"s0", "s10000", "g50000"}},
        MergeCase{"unsortedSmallerWaits", {0, 10000, 20000, 40000}, {30000, 5000},
                  {"s0", "s10000", "s20000", "g30000", "g5000", "s40000"}},
        MergeCase{"noSegments", {}, {3000, 1000}, {"g3000", "g1000"}},
        MergeCase{"noGaps", {0, 5}, {}, {"s0", "s5"}}),
    [](const ::testing::TestParamInfo<MergeCase>& param) { return std::string(param.param.name); });

TEST(NetworkGapTextTest, DurationLabels)
{
    // The seconds are rounded to the nearest whole second. Below 500 ms, negatives included, the
    // label reads under one second. At 59500 ms the rounding reaches 60, so the label moves to
    // minutes with two-digit seconds. 3725000 ms stays 62 minutes 5 seconds and never rolls into
    // hours.
    const QList<QPair<qint64, QString>> cases{
        {0, QStringLiteral("不足 1 秒")},         {-5, QStringLiteral("不足 1 秒")},
        {499, QStringLiteral("不足 1 秒")},       {500, QStringLiteral("1 秒")},
        {59499, QStringLiteral("59 秒")},         {59500, QStringLiteral("1 分 00 秒")},
        {3725000, QStringLiteral("62 分 05 秒")},
    };
    for (const auto& [ms, label] : cases)
        EXPECT_EQ(networkGapDurationLabel(ms), label) << ms;
}

TEST(NetworkGapTextTest, MessageFollowsRecordingSetting)
{
    // The flag picks the hint: true points to recording management in settings, and false suggests
    // turning on a local recording backup setting.
    EXPECT_EQ(networkGapMessage(QStringLiteral("5 秒"), true),
              QStringLiteral("网络中断约 5 秒，该时段转写缺失。可在设置 > 录音管理中回顾音频补全。"));
    EXPECT_EQ(networkGapMessage(QStringLiteral("5 秒"), false),
              QStringLiteral("网络中断约 5 秒，该时段转写缺失。可在设置中开启「录音本地备份」，以便会后回顾音频。"));
}

TEST(KeySegmentChipTest, CutsAfterTwelveUnits)
{
    // Each of these twelve characters is one UTF-16 unit. Exactly twelve show whole, and a
    // thirteenth makes the label keep twelve and add "…".
    KeySegment key{QStringLiteral("m1"), QStringLiteral("s1"), 65000, 0, QStringLiteral("一二三四五六七八九十甲乙")};
    // The time part comes from a chip with empty text, so the test does not fix the time format.
    // Trimming drops the two-space separator that the assertions add back.
    const QString time = keySegmentChipLabel(KeySegment{key.meetingId, key.segmentId, 65000, 0, {}}).trimmed();
    EXPECT_EQ(keySegmentChipLabel(key), time + QStringLiteral("  一二三四五六七八九十甲乙"));
    key.text += QStringLiteral("丙");
    EXPECT_EQ(keySegmentChipLabel(key), time + QStringLiteral("  一二三四五六七八九十甲乙…"));
}

// The cut falls between characters, and a chip is one line.
TEST(KeySegmentChipTest, CutsBetweenCharactersOnOneLine)
{
    struct Case {
        QString text;
        QString shown;
    };
    // With eleven units, the twelfth unit begins the character that decides where the cut falls.
    const QString eleven = QStringLiteral("一二三四五六七八九十甲");
    // In the last case "\n" becomes one space and "\r\n" becomes two, which leaves eight units and
    // no ellipsis.
    const std::vector<Case> cases{
        // An emoji across units 12 and 13 goes whole after the cut.
        {eleven + QStringLiteral("😀尾"), eleven + QStringLiteral("…")},
        // A letter and its combining accent stay together.
        {eleven + QStringLiteral("e\u0301尾"), eleven + QStringLiteral("…")},
        // An emoji that ends at unit 12 stays.
        {QStringLiteral("一二三四五六七八九十😀尾"), QStringLiteral("一二三四五六七八九十😀…")},
        {QStringLiteral("第一行\n第二行\r\n"), QStringLiteral("第一行 第二行  ")},
    };
    for (const Case& c : cases) {
        const KeySegment key{QStringLiteral("m1"), QStringLiteral("s1"), 0, 0, c.text};
        const QString time = keySegmentChipLabel(KeySegment{key.meetingId, key.segmentId, 0, 0, {}}).trimmed();
        EXPECT_EQ(keySegmentChipLabel(key), time + QStringLiteral("  ") + c.shown) << c.text.toStdString();
    }
}

TEST(KeySegmentChipTest, OnlyLoadedSegmentsAreShown)
{
    const QList<TranscriptSegment> segments{segmentAt(0, QStringLiteral("a")), segmentAt(1, QStringLiteral("b"))};
    // The result keeps the order of keys, so "b" comes before "a" even though segment "a" is
    // first. "gone" matches no loaded segment and is dropped.
    const QList<KeySegment> keys{{QStringLiteral("m1"), QStringLiteral("b"), 1, 0, {}},
                                 {QStringLiteral("m1"), QStringLiteral("gone"), 0, -1, {}},
                                 {QStringLiteral("m1"), QStringLiteral("a"), 0, 0, {}}};
    const QList<KeySegment> shown = shownKeySegments(keys, segments);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).segmentId, QStringLiteral("b"));
    EXPECT_EQ(shown.at(1).segmentId, QStringLiteral("a"));
}

TEST(HotwordEligibleTest, CountsCodePointsAfterTrimming)
{
    // The word is trimmed first and then counted in code points, and only lengths from 2 to 10
    // pass. A blank string trims to nothing and fails.
    const QList<QPair<QString, bool>> cases{
        {QString(), false},
        {QStringLiteral("词"), false},
        {QStringLiteral("  热词  "), true},
        {QStringLiteral("一二三四五六七八九十"), true},
        {QStringLiteral("一二三四五六七八九十甲"), false},
        // Two code points outside the basic plane are four UTF-16 units.
        {QString::fromUcs4(U"\U0001F600\U0001F601"), true},
        {QStringLiteral("   "), false},
    };
    for (const auto& [word, eligible] : cases)
        EXPECT_EQ(hotwordEligible(word), eligible) << word.toStdString();
}

TEST(TranscriptDrawerListModelTest, RowsFollowContentWithoutReset)
{
    TranscriptDrawerListModel model;
    const QList<TranscriptSegment> segments{segmentAt(0, QStringLiteral("a")), segmentAt(10000, QStringLiteral("b"))};
    // Two gaps at the same start are two rows.
    model.setContent(segments, {gapAt(5000), gapAt(5000, 9000)}, {}, std::nullopt);
    // Content takes effect only on flush. The rows are a, the gap 5000–7000, the gap 5000–9000 and
    // b, so there are four.
    model.flush();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(1).data(TranscriptDrawerListModel::WidgetKeyRole).toString(),
              QStringLiteral("postmeeting-network-gap-5000"));
    // Row 2 is the 4000 ms gap, so its message uses "4 秒" with the recording flag false.
    EXPECT_EQ(model.index(2).data(TranscriptDrawerListModel::GapMessageRole).toString(),
              networkGapMessage(QStringLiteral("4 秒"), false));
    // Both gap rows come before b, which pushes it to row 3.
    EXPECT_EQ(model.rowOfSegment(QStringLiteral("b")), 3);

    int resets = 0;
    QList<int> changed;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex& bottom) {
                         for (int row = top.row(); row <= bottom.row(); ++row)
                             changed.append(row);
                     });
    // The segments and gaps are unchanged, and only b becomes a key and a becomes the one being
    // edited. So only rows 3 and 0 should report changes.
    model.setContent(segments, {gapAt(5000), gapAt(5000, 9000)}, {QStringLiteral("b")}, QStringLiteral("a"));
    model.flush();
    EXPECT_EQ(resets, 0);
    // The test does not rely on the order in which the rows are signalled.
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (QList<int>{0, 3}));
    EXPECT_TRUE(model.index(3).data(TranscriptDrawerListModel::IsKeyRole).toBool());
    EXPECT_TRUE(model.index(0).data(TranscriptDrawerListModel::IsEditingRole).toBool());
    EXPECT_EQ(model.index(0).data(TranscriptDrawerListModel::WidgetKeyRole).toString(),
              QStringLiteral("transcript-seg-a"));
}

} // namespace
} // namespace cf
