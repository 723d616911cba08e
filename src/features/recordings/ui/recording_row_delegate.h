#pragma once

#include <QPersistentModelIndex>

#include "ui/list/cached_size_delegate.h"

namespace cf {

// The parts of a row a press can land on.
enum class RecordingRowPart { none, body, exportButton, deleteButton };

// Paints one recording: tile, label, size and time, the export and delete
// buttons, and, while the row is swiped, the delete colour it uncovers.
class RecordingRowDelegate final : public CachedSizeDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingRowDelegate)

public:
    explicit RecordingRowDelegate(QObject* parent = nullptr);
    ~RecordingRowDelegate() override;

    // Where the buttons lie in a row at rest with this rectangle.
    static QRect exportButtonRect(const QRect& row);
    static QRect deleteButtonRect(const QRect& row);
    static RecordingRowPart partAt(const QRect& row, QPoint position);

    // Set by the view: the button under the pointer, and the row moved by a
    // swipe with its offset (negative: to the left).
    void setHovered(const QModelIndex& index, RecordingRowPart part);
    void setSwiped(const QModelIndex& index, int offset);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const override;

private:
    QPersistentModelIndex m_hovered;
    RecordingRowPart m_hoveredPart = RecordingRowPart::none;
    QPersistentModelIndex m_swiped;
    int m_swipeOffset = 0;
};

} // namespace cf
