#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>

class QAbstractItemModel;
class QAbstractItemView;
class QMouseEvent;

namespace cf {

// The model's row `row` of a flat list, or an invalid index when there is
// no such row.
QModelIndex listRowIndex(const QAbstractItemModel& model, qsizetype row);

// Repaints only the rows whose hover look changes from `previous` to `next`.
void repaintHoverChange(QAbstractItemView& view, const QModelIndex& previous, const QModelIndex& next);

// A row counts as clicked when the left button went down and came up on it:
// hands back the row of the press in `pressed` (and clears it) when
// `release` is that button's release on the same row, otherwise an invalid
// index.
QPersistentModelIndex takeClickedRow(QPersistentModelIndex& pressed, const QAbstractItemView& view,
                                     const QMouseEvent& release);

} // namespace cf
