#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStyledItemDelegate>

namespace cf {

// A painting delegate whose row sizes are measured once per row and width.
// Rows are told apart by RowIdentityRole, so rows inserted or removed above
// do not shift the cache; rows of a model without that role are measured
// every time. A size is dropped when its row changes (dataChanged) or is
// removed, all of them on a model reset and when the width changes.
//
// Subclasses implement measure() and paint(). One delegate serves one view:
// the width is that of the view's viewport.
class CachedSizeDelegate : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CachedSizeDelegate)

public:
    explicit CachedSizeDelegate(QObject* parent = nullptr);
    ~CachedSizeDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const final;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override = 0;

    // Drops every size, e.g. after the font or the look changed; views lay
    // their rows out again.
    void invalidateSizes();

    // Number of sizes held for rows laid out at this width.
    qsizetype cachedSizeCount(int width) const;

    // The width rows are laid out at for this option: the viewport's when
    // the option comes from a scrolling view, else the option's own.
    static int rowWidth(const QStyleOptionViewItem& option);

protected:
    // The size of the row at this width; its width is normally `width`.
    virtual QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const = 0;

private:
    void watch(const QAbstractItemModel* model) const;
    void forgetRows(const QModelIndex& parent, int first, int last) const;
    void clearSizes() const;

    mutable QHash<quint64, QSize> m_sizes;
    mutable int m_width = -1;
    mutable QPointer<const QAbstractItemModel> m_model;
    mutable QList<QMetaObject::Connection> m_connections;
};

} // namespace cf
