/*
 * Exercises BatchedListView against a test model and counting delegates. The cases cover a first
 * layout of many unmeasured rows spread over several batches and relayout that measures only the
 * rows an append or change moves. They also cover bottom-following, which keeps the scroll bar at
 * its maximum until the user scrolls further away than the follow margin, placing a row at a
 * fraction of the viewport, and keeping the top visible row in place when the content above it
 * changes. Each case gets a fresh model, view and delegate from init(), and cleanup() tears them
 * down again.
 */
#include <memory>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "list_test_rows.h"
#include "ui/list/batched_list_view.h"

namespace cf::test {

class BatchedListViewTest final : public QObject {
    Q_OBJECT

private slots:
    // The delegate is set before the model, so the counts start from the first measurement. The
    // view must be exposed before a case runs, so that its viewport has its real height.
    void init()
    {
        m_model = std::make_unique<TestListModel>();
        m_view = std::make_unique<BatchedListView>();
        // The view is the delegate's parent and deletes it, so m_delegate is never freed here.
        m_delegate = new CountingDelegate(m_view.get());
        m_view->setItemDelegate(m_delegate);
        m_view->resize(300, 400);
        m_view->setModel(m_model.get());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanup()
    {
        // The view goes first, so it never holds a model that is already gone.
        m_view.reset();
        m_model.reset();
    }

    void isAPlainPixelScrolledListOfOwnHeightRows()
    {
        QVERIFY(!m_view->uniformItemSizes());
        QCOMPARE(m_view->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
        QCOMPARE(m_view->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(!m_view->isFollowBottomEnabled());
        QVERIFY(!m_view->isFollowingBottom());
    }

    // A single doItemsLayout on 5000 unmeasured rows measures fewer than two batches and leaves
    // the list unfinished; only settling measures them all.
    void manyUnmeasuredRowsAreLaidOutInBatches()
    {
        m_model->appendMany(testRows(0, 5000));
        m_model->flush();
        m_view->doItemsLayout();
        QVERIFY(m_delegate->measured < 2 * m_view->batchSize());
        QVERIFY(!isLaidOut(*m_view));
        QVERIFY(settle(*m_view));
        QVERIFY(m_delegate->measured >= 5000);
    }

    // Once every row has been measured, one new row is laid out within the same doItemsLayout
    // call.
    void rowsArrivingOnAMeasuredListAreLaidOutInOnePass()
    {
        fill(5000);
        m_model->append(testRow(5000));
        m_model->flush();
        m_view->doItemsLayout();
        QVERIFY(isLaidOut(*m_view));
    }

    // The view keeps every row's running top: a row appended to a long
    // laid-out list is the only one measured, and a changed row lays out
    // the rows from it on, not the list before it.
    void anAppendOrAChangeLaysOutOnlyTheRowsItMoves()
    {
        // The new delegate counts size requests. The view deletes it as its child.
        auto* sizes = new SizeCountingDelegate(m_view.get());
        m_view->setItemDelegate(sizes);
        fill(3000);
        // Each append to the 3000-row list asks exactly one size: the new row's.
        for (const int appended : {3000, 3001}) {
            sizes->asked = 0;
            m_model->append(testRow(appended));
            QVERIFY(settle(*m_view));
            QCOMPARE(sizes->asked, 1);
        }
        sizes->asked = 0;
        // Row 2990 grows to 60 px. The list then holds 3002 rows, so rows 2990 to 3001 are 12
        // rows, and that is the bound on sizes asked.
        m_model->replaceAt(2990, testRow(2990, 60));
        QVERIFY(settle(*m_view));
        QVERIFY2(sizes->asked <= 12, qPrintable(QString::number(sizes->asked)));
        QCOMPARE(rowRect(2990).height(), 60);
        // visualRect's bottom is top + height - 1, so the next row starts one pixel below it.
        QCOMPARE(rowRect(2991).top(), rowRect(2990).bottom() + 1);
    }

    // Bottom-following is off by default, so appending 100 rows leaves the bar at 0.
    void withoutFollowingTheListStaysAtTheTop()
    {
        fill(300);
        QCOMPARE(bar()->value(), 0);
        m_model->appendMany(testRows(300, 100));
        QVERIFY(settle(*m_view));
        QCOMPARE(bar()->value(), 0);
    }

    // The view already follows when following is enabled, so staying at the bottom emits no
    // followingBottomChanged.
    void followingKeepsTheNewestRowsInView()
    {
        m_view->setFollowBottomEnabled(true);
        QVERIFY(m_view->isFollowingBottom());
        QSignalSpy changes(m_view.get(), &BatchedListView::followingBottomChanged);
        fill(300);
        QVERIFY(bar()->maximum() > 0);
        QCOMPARE(bar()->value(), bar()->maximum());
        for (int i = 300; i < 310; ++i) {
            m_model->append(testRow(i));
            QVERIFY(settle(*m_view));
            QCOMPARE(bar()->value(), bar()->maximum());
        }
        QCOMPARE(changes.count(), 0);
        QVERIFY(viewportRect().intersects(rowRect(309)));
    }

    // Shrinking the view from 400 to 250 px raises the scroll maximum; a following list moves to
    // the new maximum and keeps following.
    void aFollowingListStaysAtTheBottomWhenItGetsShorter()
    {
        m_view->setFollowBottomEnabled(true);
        fill(300);
        m_view->resize(300, 250);
        QVERIFY(settle(*m_view));
        QCOMPARE(bar()->value(), bar()->maximum());
        QVERIFY(m_view->isFollowingBottom());
    }

    // A model reset replaces the whole list, and following still puts the last of the 3000 rows in
    // view.
    void aFollowingListShowsTheBottomOfAWholeNewList()
    {
        m_view->setFollowBottomEnabled(true);
        m_model->resetRows(testRows(0, 3000));
        QVERIFY(settle(*m_view));
        QCOMPARE(bar()->value(), bar()->maximum());
        QVERIFY(viewportRect().intersects(rowRect(2999)));
    }

    void scrollingAwayStopsFollowingAndNewRowsThenLeaveTheViewStill_data()
    {
        QTest::addColumn<bool>("byWheel");
        QTest::newRow("scroll bar") << false;
        QTest::newRow("wheel") << true;
    }

    void scrollingAwayStopsFollowingAndNewRowsThenLeaveTheViewStill()
    {
        QFETCH(bool, byWheel);
        m_view->setFollowBottomEnabled(true);
        fill(300);
        QSignalSpy changes(m_view.get(), &BatchedListView::followingBottomChanged);

        if (byWheel) {
            // Each wheel notch is 120 units of angle delta; five of them must leave the view at
            // least the follow margin above the bottom.
            wheelUp(5);
        } else {
            // 500 px above the bottom is more than the follow margin.
            bar()->setValue(bar()->maximum() - 500);
        }
        QVERIFY(bar()->maximum() - bar()->value() >= m_view->followMargin());
        QVERIFY(!m_view->isFollowingBottom());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);

        // The scroll value and the top row's y are recorded, so the test can check that rows
        // appended out of view move neither.
        const int value = bar()->value();
        const QModelIndex top = m_view->indexAt(QPoint(0, 0));
        const int topY = m_view->visualRect(top).top();
        m_model->appendMany(testRows(300, 20));
        QVERIFY(settle(*m_view));
        QCOMPARE(bar()->value(), value);
        QCOMPARE(m_view->visualRect(top).top(), topY);
        QVERIFY(!m_view->isFollowingBottom());
        QCOMPARE(changes.count(), 0);
    }

    // These rows place the margin at 100 px: a distance of 99 resumes following, 100 or more does
    // not.
    void comingBackNearTheBottomResumesFollowing_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("following");
        QTest::newRow("at the bottom") << 0 << true;
        QTest::newRow("just within the margin") << 99 << true;
        QTest::newRow("at the margin") << 100 << false;
        QTest::newRow("far up") << 2000 << false;
    }

    void comingBackNearTheBottomResumesFollowing()
    {
        QFETCH(int, distance);
        QFETCH(bool, following);
        m_view->setFollowBottomEnabled(true);
        fill(300);
        // Scrolling to the top first turns following off, so only the second setValue can turn it
        // back on.
        bar()->setValue(0);
        QVERIFY(!m_view->isFollowingBottom());

        bar()->setValue(bar()->maximum() - distance);
        QCOMPARE(m_view->isFollowingBottom(), following);
        m_model->append(testRow(300));
        QVERIFY(settle(*m_view));
        // The appended row keeps the bar at its maximum only when following resumed.
        QCOMPARE(bar()->value() == bar()->maximum(), following);
    }

    void scrollToBottomFollowsAgain()
    {
        m_view->setFollowBottomEnabled(true);
        fill(300);
        bar()->setValue(0);
        QSignalSpy changes(m_view.get(), &BatchedListView::followingBottomChanged);

        // scrollToBottom turns following on at once, with exactly one change signal, even though
        // the user scrolled away.
        m_view->scrollToBottom();
        QVERIFY(m_view->isFollowingBottom());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(bar()->value(), bar()->maximum());
        m_model->append(testRow(300));
        QVERIFY(settle(*m_view));
        QCOMPARE(bar()->value(), bar()->maximum());
    }

    void aRowIsPutAtAFractionOfTheViewport_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<qreal>("fraction");
        QTest::newRow("top") << 120 << 0.0;
        QTest::newRow("30 percent") << 120 << 0.3;
        QTest::newRow("middle") << 40 << 0.5;
        QTest::newRow("first row") << 0 << 0.0;
    }

    void aRowIsPutAtAFractionOfTheViewport()
    {
        QFETCH(int, row);
        QFETCH(qreal, fraction);
        fill(300);
        m_view->scrollToRowAt(row, fraction);
        // The expected top is qRound(fraction × viewport height): at 0.5 the row starts half-way
        // down the viewport, and row 0 at 0.0 starts at the very top.
        QCOMPARE(rowRect(row).top(), qRound(fraction * m_view->viewport()->height()));
    }

    // Row 299 cannot reach 30 % because the list ends first, so the bar stops at its maximum, and
    // that counts as being back at the bottom.
    void aRowNearTheEndGoesAsFarAsTheListScrolls()
    {
        m_view->setFollowBottomEnabled(true);
        fill(300);
        bar()->setValue(0);
        m_view->scrollToRowAt(299, 0.3);
        QCOMPARE(bar()->value(), bar()->maximum());
        QVERIFY(m_view->isFollowingBottom());
    }

    // Placing a row far from the bottom stops following. Row 100 then stays at 30 % when a row is
    // appended.
    void puttingARowInPlaceStopsFollowing()
    {
        m_view->setFollowBottomEnabled(true);
        fill(300);
        m_view->scrollToRowAt(100, 0.3);
        QVERIFY(!m_view->isFollowingBottom());
        m_model->append(testRow(300));
        QVERIFY(settle(*m_view));
        QCOMPARE(rowRect(100).top(), qRound(0.3 * m_view->viewport()->height()));
    }

    // The request arrives while the batched layout is still unfinished; the view keeps it and
    // places row 2500 once settling completes.
    void aRowAskedForDuringABatchedLayoutLandsOnceItIsDone()
    {
        m_model->appendMany(testRows(0, 3000));
        m_model->flush();
        m_view->doItemsLayout();
        QVERIFY(!isLaidOut(*m_view));
        m_view->scrollToRowAt(2500, 0.3);
        QVERIFY(settle(*m_view));
        QCOMPARE(rowRect(2500).top(), qRound(0.3 * m_view->viewport()->height()));
    }

    void theRowsOnScreenStayInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rows above removed") << QStringLiteral("remove");
        QTest::newRow("a row above grows") << QStringLiteral("grow");
        QTest::newRow("a new width") << QStringLiteral("width");
    }

    void theRowsOnScreenStayInPlace()
    {
        QFETCH(QString, change);
        fill(400);
        m_view->scrollToRowAt(200, 0.0);
        // The row is named by its key rather than its number, because removing rows above it
        // renumbers it.
        const QString key = m_view->indexAt(QPoint(0, 0)).data(RowKeyRole).toString();
        QCOMPARE(key, QStringLiteral("k200"));

        if (change == u"remove") {
            // Five removals at index 10 take rows 10 to 14, so k200 becomes row 195.
            for (int i = 0; i < 5; ++i)
                m_model->removeAt(10);
        } else if (change == u"grow") {
            // Row 10, far above the view, grows to 300 px, which shifts every row below it down.
            m_model->replaceAt(10, testRow(10, 300));
        } else {
            m_view->resize(260, 400);
        }
        QVERIFY(settle(*m_view));

        const QModelIndex top = m_view->indexAt(QPoint(0, 0));
        QCOMPARE(top.data(RowKeyRole).toString(), key);
        // The same row must still start at the viewport's top edge.
        QCOMPARE(m_view->visualRect(top).top(), 0);
    }

private:
    QScrollBar* bar() const { return m_view->verticalScrollBar(); }
    QRect rowRect(int row) const { return m_view->visualRect(m_model->index(row)); }
    QRect viewportRect() const { return m_view->viewport()->rect(); }

    // New rows are numbered from the model's current size, so repeated fills keep their keys
    // unique. A failing QVERIFY here returns only from this helper.
    void fill(int count)
    {
        m_model->appendMany(testRows(m_model->size(), count));
        QVERIFY(settle(*m_view));
    }

    void wheelUp(int notches)
    {
        QWidget* viewport = m_view->viewport();
        const QPointF position = viewport->rect().center();
        for (int i = 0; i < notches; ++i) {
            // A positive y angle delta scrolls up. sendEvent delivers the event synchronously, so
            // the bar has moved by the time this returns.
            QWheelEvent wheel(position, viewport->mapToGlobal(position), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
        }
    }

    std::unique_ptr<TestListModel> m_model;
    std::unique_ptr<BatchedListView> m_view;
    CountingDelegate* m_delegate = nullptr;
};

} // namespace cf::test

// QTEST_MAIN builds the application object that the shown widgets need and runs every private slot
// above as a test.
QTEST_MAIN(cf::test::BatchedListViewTest)
#include "batched_list_view_test.moc"
