#include "ui/list/row_pointer.h"

#include <utility>

#include <QAbstractItemView>
#include <QMouseEvent>

namespace cf {

// Helpers shared by pointer-driven list views: a bounds-checked row lookup, a hover repaint
// limited to at most two rows, and the rule that turns a press and a release into a click.
QModelIndex listRowIndex(const QAbstractItemModel& model, qsizetype row)
{
    if (row < 0 || row >= model.rowCount())
        return {};
    return model.index(static_cast<int>(row), 0);
}

void repaintHoverChange(QAbstractItemView& view, const QModelIndex& previous, const QModelIndex& next)
{
    if (previous.isValid())
        view.viewport()->update(view.visualRect(previous));
    if (next.isValid())
        view.viewport()->update(view.visualRect(next));
}

QPersistentModelIndex takeClickedRow(QPersistentModelIndex& pressed, const QAbstractItemView& view,
                                     const QMouseEvent& release)
{
    // The press is cleared before any check, so a release off the row or with another button still
    // ends it.
    const QPersistentModelIndex row = std::exchange(pressed, QPersistentModelIndex());
    if (release.button() != Qt::LeftButton || !row.isValid() || view.indexAt(release.position().toPoint()) != row)
        return {};
    return row;
}

} // namespace cf
