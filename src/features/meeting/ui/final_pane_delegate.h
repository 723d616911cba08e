#pragma once

#include <memory>

#include <QCache>
#include <QPersistentModelIndex>
#include <QPixmap>

#include "ui/list/cached_size_delegate.h"

class QTextLayout;

namespace cf {

// Paints one final line: its background (the arrival flash, amber when
// starred), the time, the speaker and the text wrapped as one run of plain
// text, and the star while the pointer is over the line or it is starred.
// Text layouts are kept per row and width for the rows painted lately.
class FinalPaneDelegate final : public CachedSizeDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FinalPaneDelegate)

public:
    explicit FinalPaneDelegate(QObject* parent = nullptr);
    ~FinalPaneDelegate() override;

    // Where the star of a row with this rectangle lies.
    static QRect starRect(const QRect& row);
    static bool isStarShown(const QModelIndex& index, const QModelIndex& hovered);

    void setHovered(const QModelIndex& index) { m_hovered = index; }
    QModelIndex hovered() const { return m_hovered; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const override;

private:
    struct CachedLayout;
    const QTextLayout& layoutFor(const QModelIndex& index, int width) const;

    const QPixmap& starPixmap(bool isKey, qreal devicePixelRatio) const;

    QPersistentModelIndex m_hovered;
    mutable QPixmap m_stars[2];
    mutable qreal m_starRatio = 0;
    mutable QCache<quint64, CachedLayout> m_layouts;
};

} // namespace cf
