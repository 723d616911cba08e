// The topics panel's rows: the day groups and their topics, the selected
// topic, and what a new list or a new selection announces.

#include "features/qa/logic/qa_topic_list_model.h"

#include <gmock/gmock.h>

#include <QStringList>

#include "support/model_signal_log.h"

namespace cf {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Tests for QaTopicListModel, which flattens day groups into one list of rows: each group's header
// row comes before its topics, and only the row whose topic id matches the active id is selected.
// Each setGroups call emits only the model signals needed to turn the old rows into the new ones.
// The helpers build fixed topics and groups, and keysOf reads every row's RowKeyRole so the row
// order can be compared as plain strings.
ChatTopic topic(const char* id, const char* title)
{
    return ChatTopic{QString::fromLatin1(id), QString::fromUtf8(title), 0, 0, 0, QStringLiteral("预览")};
}

// Always builds the today group and adds the earlier group only when `earlier` is non-empty, so a
// call with one list gives exactly one group.
QList<QaTopicGroup> groups(QList<ChatTopic> today, QList<ChatTopic> earlier = {})
{
    QList<QaTopicGroup> out{{QStringLiteral("今天"), std::move(today)}};
    if (!earlier.isEmpty())
        out.append({QStringLiteral("更早"), std::move(earlier)});
    return out;
}

// Reads RowKeyRole for each row in order. As asserted below, a group row's key is a prefix, a
// newline and the label, and a topic row's key is a prefix followed by the topic id.
QStringList keysOf(const QaTopicListModel& model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.index(row).data(RowKeyRole).toString());
    return keys;
}

TEST(QaTopicListModelTest, GroupsPrecedeTheirTopicsAndOnlyTheActiveTopicIsSelected)
{
    QaTopicListModel model;
    model.setGroups(groups({topic("a", "周会"), topic("b", "评审")}, {topic("c", "客户")}), QStringLiteral("b"));
    EXPECT_EQ(keysOf(model), (QStringList{"qa-topic-group\n今天", "qa-topic-item-a", "qa-topic-item-b",
                                          "qa-topic-group\n更早", "qa-topic-item-c"}));
    EXPECT_TRUE(model.index(0).data(QaTopicListModel::IsGroupRole).toBool());
    EXPECT_EQ(model.index(0).data(QaTopicListModel::TitleRole).toString(), QStringLiteral("今天"));
    EXPECT_EQ(model.index(2).data(QaTopicListModel::TopicIdRole).toString(), QStringLiteral("b"));
    EXPECT_EQ(model.index(2).data(QaTopicListModel::TitleRole).toString(), QStringLiteral("评审"));
    EXPECT_EQ(model.index(2).data(QaTopicListModel::PreviewRole).toString(), QStringLiteral("预览"));
    // Collects SelectedRole for every row, header rows included, so the whole column is checked
    // and not just the active row.
    QList<bool> selected;
    for (int row = 0; row < model.rowCount(); ++row)
        selected.append(model.index(row).data(QaTopicListModel::SelectedRole).toBool());
    // Only row 2, topic b (the active id), is selected; the header rows at 0 and 3 report false.
    EXPECT_EQ(selected, (QList<bool>{false, false, true, false, false}));
}

TEST(QaTopicListModelTest, ANewSelectionOrANewTopicTouchesOnlyTheRowsThatDiffer)
{
    QaTopicListModel model;
    model.setGroups(groups({topic("a", "周会"), topic("b", "评审")}), QStringLiteral("a"));
    // Captured while topic b sits at row 2, so that after a topic is inserted above it the test
    // can show b's row identity is kept and not rebuilt.
    const QVariant kept = model.index(2).data(RowIdentityRole);
    test::SignalLog log(model);

    model.setGroups(groups({topic("a", "周会"), topic("b", "评审")}), QStringLiteral("b"));
    // Moving the selection from a to b with the same topics gives one change span over rows 0 to
    // 2, not a reset or a remove and insert.
    EXPECT_THAT(log.take(), ElementsAre("change 0-2"));

    model.setGroups(groups({topic("n", "新对话"), topic("a", "周会"), topic("b", "评审")}), QStringLiteral("n"));
    // Prepending n inserts one row at 1, after the header. a moves to row 2 and keeps its state. b
    // moves to row 3 and loses its selection, so only that row is reported as changed.
    EXPECT_THAT(log.take(), ElementsAre("insert 1-1", "change 3-3"));
    EXPECT_EQ(model.index(3).data(RowIdentityRole), kept);

    model.setGroups(groups({topic("n", "新对话"), topic("a", "周会"), topic("b", "评审")}), QStringLiteral("n"));
    // The same groups with the same active id emit nothing.
    EXPECT_THAT(log.take(), IsEmpty());
    model.setGroups({}, std::nullopt);
    // Clearing to no groups and no active id is announced as a single reset, not as removals.
    EXPECT_THAT(log.take(), ElementsAre("reset"));
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace cf
