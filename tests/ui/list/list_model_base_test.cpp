/*
 * Exercises the batching list model base through TestListModel. Appends, replaces and removes made
 * in one event-loop turn are held back. They are announced as merged insert, change, remove or
 * reset notices when the turn ends or flush is called. Each test's model is watched by a
 * SignalLog, whose take returns and clears the notices so far, and by a fatal
 * QAbstractItemModelTester. announce delivers a starting set of rows and empties the log, so each
 * case sees only its own notices. endTurn runs the event loop once, which is where queued batches
 * are delivered.
 */
#include <memory>

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>

#include "list_test_rows.h"
#include "support/model_signal_log.h"

namespace cf::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class ListModelBaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Fatal mode makes any break of the item-model contract stop the test rather than only log
        // it.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    static void endTurn() { QCoreApplication::processEvents(); }

    // Rows 0..count-1 appended and announced, the log emptied.
    void announce(int count)
    {
        model.appendMany(testRows(0, count));
        endTurn();
        // Discards the insert notice of the starting rows.
        log.take();
    }

    QString textAt(int row) const { return model.index(row).data(TextRole).toString(); }
    quint64 identityAt(int row) const { return model.index(row).data(RowIdentityRole).toULongLong(); }

    TestListModel model;
    // Declared after model, so it is built after it and destroyed before it.
    SignalLog log{model};
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(ListModelBaseTest, AppendsOfOneTurnAreOneInsertAtTheEndOfTheTurn)
{
    // 1500 rows from 1000 single appends and one appendMany, all in the same turn.
    for (int i = 0; i < 1000; ++i)
        model.append(testRow(i));
    model.appendMany(testRows(1000, 500));

    // Until the turn ends, the view-facing rowCount stays 0 while size already counts the queued
    // rows.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.size(), 1500);
    EXPECT_TRUE(model.hasPendingChanges());
    endTurn();

    EXPECT_THAT(log.take(), ElementsAre("insert 0-1499"));
    EXPECT_EQ(model.rowCount(), 1500);
    EXPECT_EQ(textAt(1499), QStringLiteral("行 1499"));
    EXPECT_FALSE(model.hasPendingChanges());
}

TEST_F(ListModelBaseTest, EachTurnAppendsBelowTheRowsAlreadyAnnounced)
{
    // Rows 3 and 4 share a turn and form one insert, and row 5 forms another; the third endTurn
    // finds nothing to deliver.
    announce(3);
    model.append(testRow(3));
    model.append(testRow(4));
    endTurn();
    model.append(testRow(5));
    endTurn();
    endTurn();

    EXPECT_THAT(log.take(), ElementsAre("insert 3-4", "insert 5-5"));
}

TEST_F(ListModelBaseTest, FlushAnnouncesAtOnceAndLeavesNothingForTheTurnsEnd)
{
    model.append(testRow(0));
    // flush delivers at once, so the turn's end has nothing left and the log holds a single
    // insert.
    model.flush();
    EXPECT_EQ(model.rowCount(), 1);
    endTurn();

    EXPECT_THAT(log.take(), ElementsAre("insert 0-0"));
}

// Rows replaced within one turn and the change notices expected after it, in order.
struct ChangeCase {
    const char* name;
    QList<int> changedRows;
    QStringList notices;
};

class ListModelChangeTest : public ListModelBaseTest, public testing::WithParamInterface<ChangeCase> { };

TEST_P(ListModelChangeTest, ChangesOfOneTurnAreMergedPerRunOfRows)
{
    announce(10);
    for (int row : GetParam().changedRows) {
        TestRow changed = model.at(row);
        changed.text += QStringLiteral("（改）");
        model.replaceAt(row, changed);
    }
    // Changes to rows already announced are held until the turn ends, too.
    EXPECT_THAT(log.take(), IsEmpty());
    endTurn();

    EXPECT_EQ(log.take(), GetParam().notices);
    for (int row : GetParam().changedRows)
        EXPECT_TRUE(textAt(row).endsWith(QStringLiteral("（改）"))) << row;
}

// {5, 5, 5} merges into one notice, and {9, 3, 2, 4} is sorted into the run 2-4 before the lone 9.
// {0, 2} stays as two notices since row 1 is untouched, while six changes over ten rows arrive as
// one 0-9 notice that also covers the untouched rows.
INSTANTIATE_TEST_SUITE_P(Rows, ListModelChangeTest,
    testing::Values(ChangeCase{"one_row_three_times", {5, 5, 5}, {"change 5-5"}},
        ChangeCase{"runs_and_a_lone_row", {9, 3, 2, 4}, {"change 2-4", "change 9-9"}},
        ChangeCase{"apart", {0, 2}, {"change 0-0", "change 2-2"}},
        ChangeCase{"most_of_the_list", {0, 2, 4, 6, 8, 9}, {"change 0-9"}}),
    [](const testing::TestParamInfo<ChangeCase>& rowCase) { return rowCase.param.name; });

TEST_F(ListModelBaseTest, UpdateWhereChangesTheRowWithTheKey)
{
    announce(4);

    // updateWhere finds the row by key and reports whether one matched; the unknown key changes
    // nothing and sends no notice.
    EXPECT_TRUE(model.updateWhere(QStringLiteral("k2"), [](TestRow& row) { row.text = QStringLiteral("新"); }));
    EXPECT_FALSE(model.updateWhere(QStringLiteral("none"), [](TestRow& row) { row.text = QStringLiteral("x"); }));
    endTurn();

    EXPECT_THAT(log.take(), ElementsAre("change 2-2"));
    EXPECT_EQ(textAt(2), QStringLiteral("新"));
}

TEST_F(ListModelBaseTest, RowsNotYetAnnouncedChangeAndGoWithoutNotice)
{
    announce(2);
    model.append(testRow(2));
    model.append(testRow(3));
    model.append(testRow(4));
    // k2..k4 are still queued when k3 is replaced and k2 removed, so only the two remaining queued
    // rows are announced, as one insert 2-3, with no change or remove notice.
    model.replaceAt(model.rowIndexOfKey(QStringLiteral("k3")), {QStringLiteral("k3"), QStringLiteral("定稿"), 30});
    model.removeAt(model.rowIndexOfKey(QStringLiteral("k2")));
    endTurn();

    EXPECT_THAT(log.take(), ElementsAre("insert 2-3"));
    EXPECT_EQ(textAt(2), QStringLiteral("定稿"));
    // k4 moved up to row 3 once k2 left.
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("k4")), 3);
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("k2")), -1);
}

TEST_F(ListModelBaseTest, RemovingAnAnnouncedRowFirstDeliversWhatWasBatched)
{
    announce(3);
    model.replaceAt(2, {QStringLiteral("k2"), QStringLiteral("改"), 20});
    model.append(testRow(3));
    // Removing an announced row first delivers the queued change and insert, then the remove, all
    // before the turn ends.
    model.removeAt(0);

    EXPECT_THAT(log.take(), ElementsAre("change 2-2", "insert 3-3", "remove 0-0"));
    endTurn();
    EXPECT_THAT(log.take(), IsEmpty());
    // The rows left are k1, k2 and k3 at rows 0..2.
    EXPECT_EQ(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("k%1").arg(row + 1)), row);
}

TEST_F(ListModelBaseTest, ResetReplacesEverythingWithOneNoticeAndDropsBatchedOnes)
{
    announce(3);
    model.append(testRow(3));
    model.replaceAt(0, testRow(0, 50));
    // The reset discards the queued append and change; one reset notice stands for everything.
    model.resetRows(testRows(10, 2));
    endTurn();

    EXPECT_THAT(log.take(), ElementsAre("reset"));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("k0")), -1);
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("k11")), 1);
}

TEST_F(ListModelBaseTest, UpsertReplacesInPlaceOrAppends)
{
    announce(3);

    // upsert returns the row it landed on: k1 is replaced in place at row 1, and k7 is new and
    // appended at row 3.
    EXPECT_EQ(model.upsert({QStringLiteral("k1"), QStringLiteral("再次定稿"), 20}), 1);
    EXPECT_EQ(model.upsert(testRow(7)), 3);
    endTurn();

    EXPECT_THAT(log.take(), ElementsAre("change 1-1", "insert 3-3"));
    EXPECT_EQ(textAt(1), QStringLiteral("再次定稿"));
}

TEST_F(ListModelBaseTest, ARowKeepsItsIdentityWhileItChangesAndRowsAboveGo)
{
    announce(3);
    const quint64 identity = identityAt(2);

    // The row gets a different key and moves up from row 2 to row 1, yet keeps its identity; the
    // old key is no longer found.
    model.replaceAt(2, {QStringLiteral("renamed"), QStringLiteral("改"), 40});
    model.removeAt(0);
    endTurn();

    EXPECT_EQ(identityAt(1), identity);
    EXPECT_EQ(model.index(1).data(RowKeyRole).toString(), QStringLiteral("renamed"));
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("renamed")), 1);
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("k2")), -1);
}

// A new list laid against rows k0..k4: what is announced, and which rows
// keep the identity they had.
struct KeyedReplaceCase {
    const char* name;
    // testRow numbers making up the new list, in order.
    QList<int> next;
    // Rows of the new list whose text differs from before.
    QList<int> edited;
    QStringList notices;
    // Rows of the new list that were there but get a new identity.
    QList<int> renewed = {};
};

class ListModelKeyedReplaceTest : public ListModelBaseTest, public testing::WithParamInterface<KeyedReplaceCase> { };

TEST_P(ListModelKeyedReplaceTest, RowsThatStayKeepTheirIdentityAndOnlyWhatDiffersIsAnnounced)
{
    // Identity of each starting key, so kept rows can be told from renewed ones below.
    announce(5);
    QHash<QString, quint64> identities;
    for (int row = 0; row < 5; ++row)
        identities.insert(model.at(row).key, identityAt(row));

    QList<TestRow> next;
    for (int i : GetParam().next)
        next.append(testRow(i));
    for (int row : GetParam().edited)
        next[row].text += QStringLiteral("（改）");
    // replaceRows delivers its notices at once rather than at the turn's end.
    model.replaceRows(next);

    EXPECT_EQ(log.take(), GetParam().notices);
    ASSERT_EQ(model.rowCount(), next.size());
    for (int row = 0; row < next.size(); ++row) {
        EXPECT_EQ(model.at(row), next.at(row)) << row;
        EXPECT_EQ(model.rowIndexOfKey(next.at(row).key), row);
        const quint64 before = identities.value(next.at(row).key);
        // A key absent before looks up as 0, so a brand-new row only has to differ from 0.
        if (GetParam().renewed.contains(row) || before == 0)
            EXPECT_NE(identityAt(row), before) << row;
        else
            EXPECT_EQ(identityAt(row), before) << row;
    }
    endTurn();
    EXPECT_THAT(log.take(), IsEmpty());
}

// For gone_new_and_changed, next is k5, k0, k2, k4 with row 3 edited. k3 and then k1 are removed
// bottom-up, leaving k0, k2, k4; k5 is inserted at 0, and k4, now at row 3, is changed. moved_row
// is a remove plus an insert, and k0 gets a new identity. With no row in common, even for an empty
// list, a single reset is sent.
INSTANTIATE_TEST_SUITE_P(Lists, ListModelKeyedReplaceTest,
    testing::Values(KeyedReplaceCase{"same_list", {0, 1, 2, 3, 4}, {}, {}},
        KeyedReplaceCase{"rows_between", {0, 1, 7, 8, 2, 3, 9, 4}, {}, {"insert 2-3", "insert 6-6"}},
        KeyedReplaceCase{"rows_gone", {0, 3}, {}, {"remove 4-4", "remove 1-2"}},
        KeyedReplaceCase{"gone_new_and_changed", {5, 0, 2, 4}, {3}, {"remove 3-3", "remove 1-1", "insert 0-0",
                                                                      "change 3-3"}},
        KeyedReplaceCase{"moved_row", {1, 2, 3, 4, 0}, {}, {"remove 0-0", "insert 4-4"}, {4}},
        KeyedReplaceCase{"nothing_in_common", {7, 8}, {}, {"reset"}},
        KeyedReplaceCase{"one_left_among_new", {7, 2, 8}, {}, {"remove 3-4", "remove 0-1", "insert 0-0", "insert 2-2"}},
        KeyedReplaceCase{"all_gone", {}, {}, {"reset"}}),
    [](const testing::TestParamInfo<KeyedReplaceCase>& listCase) { return listCase.param.name; });

TEST_F(ListModelBaseTest, AKeyedReplaceFirstDeliversWhatWasBatchedAndFillsAnEmptyListWithOneInsert)
{
    TestListModel empty;
    SignalLog emptyLog(empty);
    // An empty model filled by replaceRows gets one insert, not a reset.
    empty.replaceRows(testRows(0, 3));
    EXPECT_THAT(emptyLog.take(), ElementsAre("insert 0-2"));
    EXPECT_EQ(empty.rowCount(), 3);

    announce(2);
    model.append(testRow(2));
    model.replaceAt(0, {QStringLiteral("k0"), QStringLiteral("改"), 20});
    // The queued change of row 0 and insert of row 2 go out first. Then k3 is inserted at 1, and
    // row 0 changes back from its edited text to testRow(0).
    model.replaceRows({testRow(0), testRow(3), testRow(1), testRow(2)});
    EXPECT_THAT(log.take(), ElementsAre("change 0-0", "insert 2-2", "insert 1-1", "change 0-0"));
    EXPECT_EQ(model.rowCount(), 4);
    endTurn();
    EXPECT_THAT(log.take(), IsEmpty());
}

TEST_F(ListModelBaseTest, IdentitiesAreNotReusedAfterAReset)
{
    announce(2);
    const quint64 first = identityAt(0);
    const quint64 second = identityAt(1);
    // The same keys after a reset still get fresh identities, none reused from before.
    model.resetRows(testRows(0, 2));

    EXPECT_NE(identityAt(0), first);
    EXPECT_NE(identityAt(0), second);
    EXPECT_NE(identityAt(1), second);
}

TEST_F(ListModelBaseTest, RowsNotYetAnnouncedHaveNoIndex)
{
    model.append(testRow(0));

    // A queued row has no valid index, so a view cannot reach it before it is announced.
    EXPECT_FALSE(model.index(0).isValid());
    EXPECT_FALSE(model.data(model.index(0), TextRole).isValid());
}

TEST_F(ListModelBaseTest, ADeletedModelLeavesNoFlushBehind)
{
    // The test passes by not crashing when the turn runs after a model with a queued append is
    // gone.
    auto doomed = std::make_unique<TestListModel>();
    doomed->append(testRow(0));
    doomed.reset();
    endTurn();
}

} // namespace
} // namespace cf::test
