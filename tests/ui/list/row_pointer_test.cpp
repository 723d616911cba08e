/*
 * Tests two helpers for list rows. listRowIndex turns a row number into a model index only within
 * the model's rows. takeClickedRow reports a click only when a left-button release lands on the
 * row that was pressed. Both tests are data-driven, with the cases listed in their _data methods.
 * In every case here takeClickedRow leaves the stored press cleared, whether a click results or
 * not.
 */
#include "ui/list/row_pointer.h"

#include <QListView>
#include <QMouseEvent>
#include <QStringListModel>
#include <QTest>

namespace cf {

class RowPointerTest final : public QObject {
    Q_OBJECT

private slots:
    void listRowIndexKeepsToTheRows_data()
    {
        QTest::addColumn<qsizetype>("row");
        QTest::addColumn<bool>("valid");
        // -1 and 3 fall outside the three rows and give an invalid index.
        QTest::newRow("none") << qsizetype(-1) << false;
        QTest::newRow("first") << qsizetype(0) << true;
        QTest::newRow("last") << qsizetype(2) << true;
        QTest::newRow("one past the end") << qsizetype(3) << false;
    }

    void listRowIndexKeepsToTheRows()
    {
        QFETCH(qsizetype, row);
        QFETCH(bool, valid);
        const QStringListModel model({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        const QModelIndex index = listRowIndex(model, row);
        QCOMPARE(index.isValid(), valid);
        if (valid)
            QCOMPARE(index.row(), static_cast<int>(row));
    }

    void aClickNeedsTheLeftButtonUpOnThePressedRow_data()
    {
        QTest::addColumn<int>("pressedRow");
        QTest::addColumn<int>("releasedRow");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("clickedRow");
        QTest::newRow("same row") << 1 << 1 << Qt::LeftButton << 1;
        QTest::newRow("moved to another row") << 1 << 2 << Qt::LeftButton << -1;
        QTest::newRow("right button") << 1 << 1 << Qt::RightButton << -1;
        // With no stored press the index is invalid, so a release over row 1 is not a click.
        QTest::newRow("no press") << -1 << 1 << Qt::LeftButton << -1;
    }

    void aClickNeedsTheLeftButtonUpOnThePressedRow()
    {
        QFETCH(int, pressedRow);
        QFETCH(int, releasedRow);
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, clickedRow);
        QStringListModel model({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QListView view;
        view.setModel(&model);
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A persistent index, which takeClickedRow reads and clears.
        QPersistentModelIndex pressed(pressedRow < 0 ? QModelIndex() : model.index(pressedRow));
        const QPointF at = view.visualRect(model.index(releasedRow)).center();
        // visualRect is in viewport coordinates, so the viewport maps the point to global; buttons
        // is NoButton because the button was just released.
        const QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), button,
                                  Qt::NoButton, Qt::NoModifier);

        const QPersistentModelIndex clicked = takeClickedRow(pressed, view, release);

        QCOMPARE(clicked.isValid() ? clicked.row() : -1, clickedRow);
        // The press is used up in every case, also when no click results.
        QVERIFY(!pressed.isValid());
    }
};

} // namespace cf

QTEST_MAIN(cf::RowPointerTest)
#include "row_pointer_test.moc"
