/*
 * Checks the list model behind the recordings page: setRecordings takes a new list and flush
 * applies it, after which the tests read the rows back by their RowKeyRole key and through rowAt.
 * The reload cases attach spies on modelReset and dataChanged between two flushes. They show that
 * an unchanged list, a resized row, a deleted row or a row appended at the end is applied without
 * a reset, with dataChanged sent only for the resized row, while a reorder or a row added in front
 * resets the model. Further tests cover a repeated meeting id and the label, tooltip and details
 * roles.
 */
#include "features/recordings/logic/recording_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace cf {
namespace {

// Every row shares one timestamp, so cases differ only in id and size.
RecordingInfo recording(const char* id, std::uint64_t size = 1)
{
    return {QString::fromLatin1(id), size, 1'700'000'000'000};
}

// Lists the row keys in order through RowKeyRole; the tests compare them with meeting ids.
QStringList keys(const RecordingListModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.index(row).data(RowKeyRole).toString());
    return result;
}

struct ReloadCase {
    const char* name;
    QList<RecordingInfo> before;
    QList<RecordingInfo> after;
    QStringList shown;
    bool resets;
    // Rows announced as changed, as [first, last] pairs.
    QList<std::pair<int, int>> changed;
};

class RecordingListModelReloadTest : public testing::TestWithParam<ReloadCase> {};

TEST_P(RecordingListModelReloadTest, AnnouncesOnlyWhatChanged)
{
    const ReloadCase& c = GetParam();
    RecordingListModel model;
    model.setRecordings(c.before);
    // The spies are created only after the first flush, so they record nothing but what the second
    // reload announces.
    model.flush();
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRecordings(c.after);
    model.flush();
    EXPECT_EQ(keys(model), c.shown);
    EXPECT_EQ(reset.count() > 0, c.resets);
    QList<std::pair<int, int>> announced;
    for (const QList<QVariant>& signal : changed)
        announced.append({signal.at(0).value<QModelIndex>().row(), signal.at(1).value<QModelIndex>().row()});
    EXPECT_EQ(announced, c.changed);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.rowAt(model.index(row)), c.after.at(row)) << row;
}

INSTANTIATE_TEST_SUITE_P(
    Reloads, RecordingListModelReloadTest,
    testing::Values(
        ReloadCase{"Unchanged", {recording("a"), recording("b")}, {recording("a"), recording("b")}, {"a", "b"}, false, {}},
        ReloadCase{"OneResized", {recording("a"), recording("b")}, {recording("a"), recording("b", 2)}, {"a", "b"}, false,
                   {{1, 1}}},
        ReloadCase{"OneDeleted", {recording("a"), recording("b"), recording("c")}, {recording("a"), recording("c")},
                   {"a", "c"}, false, {}},
        ReloadCase{"OneAddedAtTheEnd", {recording("a")}, {recording("a"), recording("b")}, {"a", "b"}, false, {}},
        ReloadCase{"Reordered", {recording("a"), recording("b")}, {recording("b"), recording("a")}, {"b", "a"}, true, {}},
        ReloadCase{"AddedAtTheTop", {recording("a")}, {recording("b"), recording("a")}, {"b", "a"}, true, {}}),
    [](const testing::TestParamInfo<ReloadCase>& param) { return std::string(param.param.name); });

TEST(RecordingListModelTest, ARepeatedMeetingIdKeepsItsFirstRow)
{
    RecordingListModel model;
    // The second "a", with size 5, is dropped and the first one is kept, so row 0 still has size
    // 1.
    model.setRecordings({recording("a"), recording("a", 5), recording("b")});
    model.flush();
    EXPECT_EQ(keys(model), (QStringList{"a", "b"}));
    EXPECT_EQ(model.rowAt(model.index(0)).sizeBytes, 1u);
}

TEST(RecordingListModelTest, RowsGiveTheirLabelAndDetails)
{
    RecordingListModel model;
    model.setRecordings({{QStringLiteral("5f0c2a8e-3b1d"), 1536, 1'700'000'000'000}});
    model.flush();
    const QModelIndex row = model.index(0);
    EXPECT_EQ(row.data(RecordingListModel::LabelRole).toString(), QStringLiteral("录音 5f0c2a8e"));
    // The tooltip carries the same text as the label.
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), QStringLiteral("录音 5f0c2a8e"));
    EXPECT_TRUE(row.data(RecordingListModel::DetailsRole).toString().startsWith(QStringLiteral("1.5 KB · ")));
}

} // namespace
} // namespace cf
