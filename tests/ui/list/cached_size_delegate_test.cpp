/*
 * Checks that a size-caching list delegate measures each row once per viewport width. It measures
 * again only for rows that are appended or replaced, after a reset, after a change to a new width,
 * or after an explicit invalidation. init shows a 300 by 400 view over 500 test rows and waits in
 * settle until the batch is announced and laid out. Each case then calls the counting delegate's
 * forget, so it sees only its own measurements. cleanup destroys the view before the model, and
 * the delegate goes with the view, its parent.
 */
#include <memory>

#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include "list_test_rows.h"
#include "ui/list/batched_list_view.h"

namespace cf::test {

class CachedSizeDelegateTest final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_model = std::make_unique<TestListModel>();
        m_view = std::make_unique<BatchedListView>();
        // The view is the delegate's QObject parent, so m_delegate is a borrowed pointer that dies
        // with the view in cleanup.
        m_delegate = new CountingDelegate(m_view.get());
        m_view->setItemDelegate(m_delegate);
        // A fixed viewport width, so only the cases below change it.
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_view->resize(300, 400);
        m_view->setModel(m_model.get());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // appendMany only queues the rows, so the measuring happens inside the following settle.
        m_model->appendMany(testRows(0, 500));
        QVERIFY(settle(*m_view));
    }

    void cleanup()
    {
        // The view goes first, while the model it points at still exists; it also takes the
        // delegate with it.
        m_view.reset();
        m_model.reset();
    }

    void eachRowIsMeasuredOnceAndLaidOutAtItsHeight()
    {
        // init measured every row exactly once: 500 calls, and removeDuplicates removing nothing
        // shows no key came twice.
        QCOMPARE(m_delegate->measured, 500);
        QCOMPARE(m_delegate->measuredKeys.removeDuplicates(), 0);
        // The width handed to measure is the viewport's width, not the widget's outer width.
        QCOMPARE(m_delegate->lastWidth, m_view->viewport()->width());
        // testRow gives 20 + (i % 5) * 4, so rows 0, 1, 4 and 499 check heights 20, 24, 36 and 36
        // as laid out.
        for (int row : {0, 1, 4, 499})
            QCOMPARE(rowHeight(row), testRow(row).height);
    }

    void anotherLayoutMeasuresNothing()
    {
        m_delegate->forget();
        // A full relayout at an unchanged width must be served wholly from the cache.
        m_view->doItemsLayout();
        QVERIFY(settle(*m_view));
        QCOMPARE(m_delegate->measured, 0);
    }

    void appendedRowsAloneAreMeasured()
    {
        m_delegate->forget();
        m_model->append(testRow(500));
        m_model->append(testRow(501));
        QVERIFY(settle(*m_view));
        // Only the two new keys are measured, in append order.
        QCOMPARE(m_delegate->measuredKeys, QStringList({QStringLiteral("k500"), QStringLiteral("k501")}));
    }

    void aChangedRowAloneIsMeasuredAgainAtItsNewHeight()
    {
        m_delegate->forget();
        // Same key k7 but a new height of 66, so only this replace may trigger a new measurement.
        m_model->replaceAt(7, {QStringLiteral("k7"), QStringLiteral("更长的一行"), 66});
        QVERIFY(settle(*m_view));
        QCOMPARE(m_delegate->measuredKeys, QStringList({QStringLiteral("k7")}));
        QCOMPARE(rowHeight(7), 66);
        // Row 8 starts right under the new height, so the layout used 66 and not the former 28 (20
        // + 2 * 4).
        QCOMPARE(rowTop(8), rowTop(7) + 66);
    }

    void rowsBelowARemovedRowKeepTheirSizesUnmeasured()
    {
        m_delegate->forget();
        // Both removes take row 0, dropping k0 and k1; the other 498 rows keep their cached sizes
        // at this width.
        m_model->removeAt(0);
        m_model->removeAt(0);
        QVERIFY(settle(*m_view));
        QCOMPARE(m_delegate->measured, 0);
        QCOMPARE(m_delegate->cachedSizeCount(m_view->viewport()->width()), 498);
        // Row 0 is now the former row 2.
        for (int row : {0, 1, 2, 3})
            QCOMPARE(rowHeight(row), testRow(row + 2).height);
    }

    void aResetMeasuresEveryRowAgain()
    {
        m_delegate->forget();
        // A reset measures all 300 rows again, even though keys k0..k299 were cached before.
        m_model->resetRows(testRows(0, 300));
        QVERIFY(settle(*m_view));
        QCOMPARE(m_delegate->measured, 300);
    }

    void aNewWidthMeasuresEveryRowAgainAtThatWidth()
    {
        m_delegate->forget();
        // The narrower window changes the viewport width, so all 500 rows are measured at 240
        // minus the scroll bar; the later height-only resize keeps the width and measures nothing.
        m_view->resize(240, 400);
        QVERIFY(settle(*m_view));
        QCOMPARE(m_delegate->measured, 500);
        QCOMPARE(m_delegate->lastWidth, m_view->viewport()->width());
        m_delegate->forget();
        m_view->resize(240, 300);
        QVERIFY(settle(*m_view));
        QCOMPARE(m_delegate->measured, 0);
    }

    void invalidatingMeasuresEveryRowAgain()
    {
        m_delegate->forget();
        // invalidateSizes drops the cache, so the next layout measures all rows.
        m_delegate->invalidateSizes();
        QVERIFY(settle(*m_view));
        QCOMPARE(m_delegate->measured, 500);
    }

    void rowsWithoutAnIdentityAreMeasuredEachTimeTheyAreAsked()
    {
        // A QStringListModel supplies no row identity, so nothing can be cached and each sizeHint
        // call reaches measure.
        QStringListModel plain({QStringLiteral("甲"), QStringLiteral("乙")});
        QStyleOptionViewItem option;
        option.widget = m_view.get();
        m_delegate->forget();
        // Row 1 has no HeightRole, so measure falls back to 20; the width comes from
        // option.widget's viewport.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(m_delegate->sizeHint(option, plain.index(1)), QSize(m_view->viewport()->width(), 20));
        QCOMPARE(m_delegate->measured, 2);
    }

private:
    // visualRect is the laid-out rectangle, so its height is the size the view actually used for
    // the row.
    int rowHeight(int row) const { return m_view->visualRect(m_view->model()->index(row, 0)).height(); }
    int rowTop(int row) const { return m_view->visualRect(m_model->index(row)).top(); }

    std::unique_ptr<TestListModel> m_model;
    std::unique_ptr<BatchedListView> m_view;
    CountingDelegate* m_delegate = nullptr;
};

} // namespace cf::test

QTEST_MAIN(cf::test::CachedSizeDelegateTest)
#include "cached_size_delegate_test.moc"
