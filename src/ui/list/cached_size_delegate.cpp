/*
 * Measures row sizes through the subclass's measure() and keeps them in a hash keyed by the row's
 * RowIdentityRole value, for the single width last asked for. sizeHint() first attaches to the
 * row's model, then empties the cache if the width changed, then answers from the cache or
 * measures and stores. The model's dataChanged, rowsAboutToBeRemoved and modelAboutToBeReset
 * signals drop the matching sizes, so the cache follows the model without help from the view.
 */
#include "ui/list/cached_size_delegate.h"

#include <QAbstractScrollArea>

#include "platform/list/list_roles.h"

namespace cf {

CachedSizeDelegate::CachedSizeDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

CachedSizeDelegate::~CachedSizeDelegate() = default;

int CachedSizeDelegate::rowWidth(const QStyleOptionViewItem& option)
{
    // Inside a scroll area the viewport's width decides, not the option's rect, so every row of
    // one view shares one cache width.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(option.widget))
        return area->viewport()->width();
    return option.rect.width();
}

QSize CachedSizeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    watch(index.model());
    const int width = rowWidth(option);
    // A new width makes every held size stale: going from 400 to 380 pixels empties the cache
    // before this row is looked up.
    if (width != m_width) {
        m_sizes.clear();
        m_width = width;
    }
    bool hasIdentity = false;
    const quint64 identity = index.data(RowIdentityRole).toULongLong(&hasIdentity);
    // Rows without an identity cannot be told apart once rows move, so they are measured every
    // time and never stored.
    if (!hasIdentity)
        return measure(option, index, width);
    if (const auto found = m_sizes.constFind(identity); found != m_sizes.cend())
        return *found;
    const QSize size = measure(option, index, width);
    m_sizes.insert(identity, size);
    return size;
}

void CachedSizeDelegate::invalidateSizes()
{
    clearSizes();
    emit sizeHintChanged({});
}

qsizetype CachedSizeDelegate::cachedSizeCount(int width) const
{
    return width == m_width ? m_sizes.size() : 0;
}

void CachedSizeDelegate::watch(const QAbstractItemModel* model) const
{
    // This runs on every sizeHint(), so the same model returns at once; a different model replaces
    // the connections and the cache, since one model's identities say nothing about another's.
    if (model == m_model)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    clearSizes();
    m_model = model;
    if (!model)
        return;
    // Connecting needs a non-const receiver; the cache it maintains is
    // mutable state of this const-callable delegate.
    auto* self = const_cast<CachedSizeDelegate*>(this);
    m_connections = {
        connect(model, &QAbstractItemModel::dataChanged, self,
            [self](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                self->forgetRows(topLeft.parent(), topLeft.row(), bottomRight.row());
            }),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, self,
            [self](const QModelIndex& parent, int first, int last) { self->forgetRows(parent, first, last); }),
        connect(model, &QAbstractItemModel::modelAboutToBeReset, self, [self] { self->clearSizes(); }),
    };
}

void CachedSizeDelegate::forgetRows(const QModelIndex& parent, int first, int last) const
{
    if (m_sizes.isEmpty() || !m_model)
        return;
    // A range that covers every row of the parent, such as rows 0 to 9 of 10, clears the whole
    // cache instead of looking up each identity.
    if (first == 0 && last == m_model->rowCount(parent) - 1) {
        clearSizes();
        return;
    }
    for (int row = first; row <= last; ++row) {
        bool hasIdentity = false;
        // Identities are read before the rows go, which is why removal is handled on the
        // about-to-be-removed signal.
        const quint64 identity = m_model->index(row, 0, parent).data(RowIdentityRole).toULongLong(&hasIdentity);
        if (hasIdentity)
            m_sizes.remove(identity);
    }
}

void CachedSizeDelegate::clearSizes() const
{
    m_sizes.clear();
}

} // namespace cf
