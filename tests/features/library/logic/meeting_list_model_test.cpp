/*
 * Tests MeetingListModel, which turns meetings and a reference time into rows: a heading for each
 * day group, then a card for each meeting in it, every row keyed by RowKeyRole. Tests read rows
 * only after flush(), because setMeetings and setCurrentRecordingId make their row changes visible
 * there. A reload of the same meetings is diffed against the current rows and signalled with
 * dataChanged or rowsRemoved, never modelReset. Busy flags are queried without a flush, stay with
 * their meeting id across reloads and are dropped once that meeting's card is gone.
 */
#include "features/library/logic/meeting_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimeZone>

namespace cf {
namespace {

// A fixed UTC instant, so the day grouping cannot shift with the machine's clock or zone.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// Builds an ended meeting started at startedAt; passing an empty title exercises the untitled
// label.
Meeting meeting(const char* id, const QDateTime& startedAt, const char* title = "周会")
{
    Meeting m{};
    m.id = QString::fromLatin1(id);
    m.title = QString::fromUtf8(title);
    m.status = MeetingStatus::ended;
    m.startedAtMs = startedAt.toMSecsSinceEpoch();
    return m;
}

// Collects RowKeyRole in row order: headings look like "h:<group index>:<label>", cards like
// "m:<id>".
QStringList keys(const MeetingListModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.index(row).data(RowKeyRole).toString());
    return result;
}

TEST(MeetingListModel, ListsHeadingsAndCardsKeyedByMeetingId)
{
    MeetingListModel model;
    // Starts at kNow, one day earlier and nine days earlier fall into groups 0, 1 and 2, one
    // heading each; "b" has an empty title.
    model.setMeetings({meeting("a", kNow), meeting("b", kNow.addDays(-1), ""), meeting("c", kNow.addDays(-9))}, kNow);
    model.flush();
    EXPECT_EQ(keys(model), (QStringList{"h:0:今天", "m:a", "h:1:昨天", "m:b", "h:2:更早", "m:c"}));
    EXPECT_TRUE(model.index(0).data(MeetingListModel::IsHeaderRole).toBool());
    // Row 3 is b's card (heading, a, heading, b), and its empty title shows the untitled
    // placeholder.
    EXPECT_EQ(model.index(3).data(MeetingListModel::LabelRole).toString(), QStringLiteral("无标题会议"));
    ASSERT_NE(model.meetingWithId(QStringLiteral("c")), nullptr);
    // Row 0 is a heading, so it has no meeting behind it.
    EXPECT_EQ(model.meetingAt(0), nullptr);
}

TEST(MeetingListModel, ASilentReloadOfTheSameRowsChangesOnlyWhatDiffers)
{
    MeetingListModel model;
    const QList<Meeting> before{meeting("a", kNow), meeting("b", kNow)};
    model.setMeetings(before, kNow);
    model.flush();
    // The spies are attached after the first flush, so they count only the reload's signals.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    QList<Meeting> after = before;
    after[1].title = QStringLiteral("新标题");
    model.setMeetings(after, kNow);
    model.flush();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    // Rows are heading 0, a 1, b 2; only b's title differs, so one dataChanged covers row 2.
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 2);

    // A meeting gone: only its card goes, the rest keep their identity.
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    // Taken before the removal: b's card moves from row 2 to row 1 and must keep this identity.
    const QVariant identityOfB = model.index(2).data(RowIdentityRole);
    model.setMeetings({meeting("b", kNow)}, kNow);
    model.flush();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(removals.count(), 1);
    // rowsRemoved carries (parent, first, last); 1 to 1 is a's card alone, and the heading stays
    // because b still needs it.
    EXPECT_EQ(removals.at(0).at(1).toInt(), 1);
    EXPECT_EQ(removals.at(0).at(2).toInt(), 1);
    EXPECT_EQ(keys(model), (QStringList{"h:0:今天", "m:b"}));
    EXPECT_EQ(model.index(1).data(RowIdentityRole), identityOfB);
}

TEST(MeetingListModel, BusyFlagsSurviveAReloadButNotTheCardGoing)
{
    MeetingListModel model;
    model.setMeetings({meeting("a", kNow), meeting("b", kNow)}, kNow);
    model.setDeleteBusy(QStringLiteral("a"), true);
    model.setResumeBusy(QStringLiteral("b"), true);
    // A flag for an id with no card is not kept.
    model.setDeleteBusy(QStringLiteral("gone"), true);
    EXPECT_FALSE(model.isDeleteBusy(QStringLiteral("gone")));

    // Reordered: a rebuild, the flags stay with their meetings.
    model.setMeetings({meeting("b", kNow), meeting("a", kNow)}, kNow);
    EXPECT_TRUE(model.isDeleteBusy(QStringLiteral("a")));
    EXPECT_TRUE(model.isResumeBusy(QStringLiteral("b")));

    // Dropping a removes its card and its delete flag; listing a again does not bring the flag
    // back, while b's flag survives both reloads.
    model.setMeetings({meeting("b", kNow)}, kNow);
    model.setMeetings({meeting("b", kNow), meeting("a", kNow)}, kNow);
    EXPECT_FALSE(model.isDeleteBusy(QStringLiteral("a")));
    EXPECT_TRUE(model.isResumeBusy(QStringLiteral("b")));
}

TEST(MeetingListModel, ARepeatedIdKeepsItsFirstCard)
{
    MeetingListModel model;
    // Two meetings share id "a": one card is made, from the first, so the second title is ignored.
    model.setMeetings({meeting("a", kNow, "一"), meeting("a", kNow, "二")}, kNow);
    model.flush();
    EXPECT_EQ(keys(model), (QStringList{"h:0:今天", "m:a"}));
    EXPECT_EQ(model.meetingWithId(QStringLiteral("a"))->title, QStringLiteral("一"));
}

TEST(MeetingListModel, ChangingTheCurrentRecordingRepaintsBothCards)
{
    MeetingListModel model;
    model.setMeetings({meeting("a", kNow), meeting("b", kNow)}, kNow);
    model.flush();
    model.setCurrentRecordingId(QStringLiteral("a"));
    model.flush();
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Moving the marker from a (row 1) to b (row 2) must repaint both: a loses it and b gains it.
    model.setCurrentRecordingId(QStringLiteral("b"));
    model.flush();
    QSet<int> rows;
    // Each dataChanged covers rows first to last; their union is checked, not the number of
    // signals.
    for (const QList<QVariant>& change : changes) {
        const int first = change.at(0).value<QModelIndex>().row();
        const int last = change.at(1).value<QModelIndex>().row();
        for (int row = first; row <= last; ++row)
            rows.insert(row);
    }
    // Changes of one turn may be announced as one span.
    EXPECT_TRUE(rows.contains(1) && rows.contains(2));
}

} // namespace
} // namespace cf
