#pragma once

// A small typed list for the list-base tests: rows with a key, a text and
// the height their delegate gives them, and a delegate that counts how often
// it measures.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/list/cached_size_delegate.h"
#include "platform/list/list_model_base.h"

namespace cf::test {

struct TestRow {
    QString key;
    QString text;
    int height = 20;

    friend bool operator==(const TestRow&, const TestRow&) = default;
};

enum TestRole : int {
    TextRole = FirstRowRole,
    HeightRole,
};

class TestListModel final : public ListModelBase<TestRow> {
public:
    using ListModelBase::ListModelBase;

protected:
    QString keyOf(const TestRow& row) const override { return row.key; }
    QVariant rowData(const TestRow& row, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case TextRole:
            return row.text;
        case HeightRole:
            return row.height;
        default:
            return {};
        }
    }
};

inline TestRow testRow(int i, int height = 0)
{
    return {QStringLiteral("k%1").arg(i), QStringLiteral("行 %1").arg(i), height > 0 ? height : 20 + (i % 5) * 4};
}

inline QList<TestRow> testRows(int first, int count)
{
    QList<TestRow> rows;
    for (int i = first; i < first + count; ++i)
        rows.append(testRow(i));
    return rows;
}

// A plain delegate that counts every size the view asks of it.
class SizeCountingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    mutable int asked = 0;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        ++asked;
        const QVariant height = index.data(HeightRole);
        return {100, height.isValid() ? height.toInt() : 20};
    }
};

class CountingDelegate final : public CachedSizeDelegate {
public:
    using CachedSizeDelegate::CachedSizeDelegate;

    mutable int measured = 0;
    mutable QStringList measuredKeys;
    mutable int lastWidth = -1;

    void forget() const
    {
        measured = 0;
        measuredKeys.clear();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->drawText(option.rect, Qt::AlignLeft | Qt::TextSingleLine, index.data(TextRole).toString());
    }

protected:
    QSize measure(const QStyleOptionViewItem&, const QModelIndex& index, int width) const override
    {
        ++measured;
        measuredKeys.append(index.data(RowKeyRole).toString());
        lastWidth = width;
        const QVariant height = index.data(HeightRole);
        return {width, height.isValid() ? height.toInt() : 20};
    }
};

inline bool isLaidOut(const QAbstractItemView& view)
{
    const int rows = view.model() ? view.model()->rowCount() : 0;
    return rows == 0 || view.visualRect(view.model()->index(rows - 1, 0)).isValid();
}

// Runs the event loop until the model has announced its rows and the view
// has laid them all out and stayed so for a few turns.
inline bool settle(const QAbstractItemView& view, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    int quietTurns = 0;
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        const auto* model = qobject_cast<const BatchedListModel*>(view.model());
        const bool quiet = isLaidOut(view) && !(model && model->hasPendingChanges());
        quietTurns = quiet ? quietTurns + 1 : 0;
        if (quietTurns >= 3)
            return true;
    }
    return false;
}

} // namespace cf::test
