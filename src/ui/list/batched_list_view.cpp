#include "ui/list/batched_list_view.h"

#include <QResizeEvent>
#include <QScrollBar>

#include "ui/list/cached_size_delegate.h"
#include "ui/theme/app_theme.h"

namespace cf {

BatchedListView::BatchedListView(QWidget* parent)
    : QListView(parent)
{
    setLayoutMode(Batched);
    setUniformItemSizes(false);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setScrollBarStyle(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BatchedListView::onScrolled);
}

BatchedListView::~BatchedListView() = default;

void BatchedListView::setFollowBottomEnabled(bool enabled)
{
    m_followEnabled = enabled;
    setFollowing(isNearBottom(verticalScrollBar()->value()));
}

void BatchedListView::setFollowMargin(int pixels)
{
    m_followMargin = qMax(1, pixels);
}

void BatchedListView::scrollToBottom()
{
    m_anchor = QPersistentModelIndex();
    executeDelayedItemsLayout();
    setScrollValue(verticalScrollBar()->maximum());
    setFollowing(true);
}

void BatchedListView::scrollToRowAt(int row, qreal fraction)
{
    if (!model() || row < 0 || row >= model()->rowCount(rootIndex()))
        return;
    m_anchor = model()->index(row, modelColumn(), rootIndex());
    m_anchorTop = qRound(qBound(0.0, fraction, 1.0) * viewport()->height());
    executeDelayedItemsLayout();
    if (m_batching)
        return;
    placeAnchor();
    setFollowing(isNearBottom(verticalScrollBar()->value()));
}

void BatchedListView::setModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_anchor = QPersistentModelIndex();
    ++m_ownScrolling;
    QListView::setModel(model);
    --m_ownScrolling;
    if (!model)
        return;
    // The rows on screen are noted before the model changes under them.
    const auto capture = [this] { captureAnchor(); };
    m_modelConnections = {
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, capture),
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, capture),
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, capture),
    };
}

void BatchedListView::reset()
{
    m_anchor = QPersistentModelIndex();
    ++m_ownScrolling;
    QListView::reset();
    --m_ownScrolling;
}

void BatchedListView::doItemsLayout()
{
    captureAnchor();
    m_batching = needsBatches();
    setLayoutMode(m_batching ? Batched : SinglePass);
    ++m_ownScrolling;
    QListView::doItemsLayout();
    --m_ownScrolling;
    if (!m_batching || isLayoutComplete())
        finishLayout();
}

void BatchedListView::updateGeometries()
{
    ++m_ownScrolling;
    QListView::updateGeometries();
    if (m_following)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    --m_ownScrolling;
}

void BatchedListView::timerEvent(QTimerEvent* event)
{
    ++m_ownScrolling;
    QListView::timerEvent(event);
    --m_ownScrolling;
    if (m_batching && isLayoutComplete())
        finishLayout();
}

void BatchedListView::resizeEvent(QResizeEvent* event)
{
    // Rows wrap to the viewport's width; a new height needs no new layout.
    if (event->size().width() != event->oldSize().width()) {
        captureAnchor();
        scheduleDelayedItemsLayout();
    }
    ++m_ownScrolling;
    QListView::resizeEvent(event);
    --m_ownScrolling;
}

void BatchedListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    captureAnchor();
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A changed row may have a new height.
    scheduleDelayedItemsLayout();
}

void BatchedListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    captureAnchor();
    ++m_ownScrolling;
    QListView::rowsAboutToBeRemoved(parent, start, end);
    --m_ownScrolling;
}

bool BatchedListView::needsBatches() const
{
    const auto* delegate = qobject_cast<const CachedSizeDelegate*>(itemDelegate());
    if (!delegate || !model())
        return true;
    const qsizetype unmeasured = model()->rowCount(rootIndex()) - delegate->cachedSizeCount(viewport()->width());
    return unmeasured > batchSize();
}

bool BatchedListView::isLayoutComplete() const
{
    if (!model())
        return true;
    int row = model()->rowCount(rootIndex()) - 1;
    while (row >= 0 && isRowHidden(row))
        --row;
    return row < 0 || !rectForIndex(model()->index(row, modelColumn(), rootIndex())).isNull();
}

void BatchedListView::finishLayout()
{
    m_batching = false;
    if (!placeAnchor() && m_following)
        setScrollValue(verticalScrollBar()->maximum());
    setFollowing(isNearBottom(verticalScrollBar()->value()));
}

void BatchedListView::captureAnchor()
{
    if (m_following || m_anchor.isValid() || m_batching || !model())
        return;
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid())
        return;
    m_anchor = top;
    m_anchorTop = visualRect(top).top();
}

bool BatchedListView::placeAnchor()
{
    const QModelIndex anchor = m_anchor;
    m_anchor = QPersistentModelIndex();
    if (!anchor.isValid())
        return false;
    const QRect rect = rectForIndex(anchor);
    if (rect.isNull())
        return false;
    setScrollValue(rect.top() - m_anchorTop);
    return true;
}

void BatchedListView::setScrollValue(int value)
{
    ++m_ownScrolling;
    verticalScrollBar()->setValue(value);
    --m_ownScrolling;
}

bool BatchedListView::isNearBottom(int value) const
{
    return verticalScrollBar()->maximum() - value < m_followMargin;
}

void BatchedListView::setFollowing(bool following)
{
    following = following && m_followEnabled;
    if (following == m_following)
        return;
    m_following = following;
    emit followingBottomChanged(following);
}

void BatchedListView::onScrolled(int value)
{
    if (m_ownScrolling > 0)
        return;
    // Whoever moved the list chose its place; no row is held any more.
    m_anchor = QPersistentModelIndex();
    setFollowing(isNearBottom(value));
}

} // namespace cf
