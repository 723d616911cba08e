/*
 * A single-column item view that measures row heights through the item delegate and keeps their
 * running top offsets in m_tops, so rectForIndex, indexAt and painting are look-ups and binary
 * searches. A long model is measured in batches on a zero-interval timer, and finishLayout runs
 * once the last batch is in. Before the model changes or the width changes, captureAnchor notes
 * the top visible row and its offset, and placeAnchor restores it after layout so the content
 * stays put. When the view is scrolled near the end it follows the bottom and reports this through
 * followingBottomChanged. m_ownScrolling counts the view's own scroll-bar changes so that
 * onScrolled reacts only to moves made from outside.
 */
#include "ui/list/batched_list_view.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include "ui/list/cached_size_delegate.h"
#include "ui/theme/app_theme.h"

namespace cf {

// Rows differ in height, so scrolling is per pixel. Every scroll-bar change goes to onScrolled,
// which drops the anchor and decides whether the view follows the bottom.
BatchedListView::BatchedListView(QWidget* parent)
    : QAbstractItemView(parent)
{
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

// Following is worked out again from the current position; setFollowing turns it off whenever the
// feature is disabled.
void BatchedListView::setFollowBottomEnabled(bool enabled)
{
    m_followEnabled = enabled;
    setFollowing(isNearBottom(verticalScrollBar()->value()));
}

// A margin of at least 1 keeps isNearBottom true at the maximum itself, because maximum minus
// value is then 0, which is below 1.
void BatchedListView::setFollowMargin(int pixels)
{
    m_followMargin = qMax(1, pixels);
}

void BatchedListView::setBatchSize(int rows)
{
    // At least one row per batch, so every timer tick makes progress.
    m_batchSize = qMax(1, rows);
}

void BatchedListView::scrollToBottom()
{
    // The anchor is dropped so that finishLayout scrolls to the maximum instead of placing the old
    // row. While batching, this maximum covers only the rows measured so far.
    m_anchor = QPersistentModelIndex();
    executeDelayedItemsLayout();
    setScrollValue(verticalScrollBar()->maximum());
    setFollowing(true);
}

void BatchedListView::scrollToRowAt(int row, qreal fraction)
{
    if (!model() || row < 0 || row >= rowCount())
        return;
    m_anchor = model()->index(row, 0, rootIndex());
    // fraction is the share of the viewport above the row's top. With a 600 px viewport, 0.5 gives
    // 300, and the row's top lands 300 px below the viewport's top.
    m_anchorTop = qRound(qBound(0.0, fraction, 1.0) * viewport()->height());
    executeDelayedItemsLayout();
    // While batches are still running, the row may not be measured yet; finishLayout places the
    // anchor once the layout is done.
    if (m_batching)
        return;
    placeAnchor();
    setFollowing(isNearBottom(verticalScrollBar()->value()));
}

// The const_cast lets const queries run a pending layout. m_inLayout stops this inside
// doItemsLayout, whose captureAnchor calls indexAt.
void BatchedListView::layOutPending() const
{
    // As a QListView does: a place asked for is the place after the
    // changes made so far.
    if (!m_inLayout)
        const_cast<BatchedListView*>(this)->executeDelayedItemsLayout();
}

// The result is in content coordinates. Only column 0 rows under the root index get a rect. Rows
// not yet measured give a null rect, which callers read as no place known. The height is the gap
// between this row's top and the next one.
QRect BatchedListView::rectForIndex(const QModelIndex& index) const
{
    layOutPending();
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    const int row = index.row();
    if (row >= laidOutRows())
        return {};
    const auto at = static_cast<std::size_t>(row);
    return {0, m_tops[at], viewport()->width(), m_tops[at + 1] - m_tops[at]};
}

QRect BatchedListView::visualRect(const QModelIndex& index) const
{
    const QRect rect = rectForIndex(index);
    return rect.isNull() ? rect : rect.translated(0, -verticalOffset());
}

void BatchedListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const QRect rect = rectForIndex(index);
    if (rect.isNull())
        return;
    const int height = viewport()->height();
    const int value = verticalScrollBar()->value();
    int target = value;
    switch (hint) {
    case EnsureVisible:
        // Rows taller than the viewport align at the top. For example, with a 400 px viewport at
        // value 1000, a row from 1350 to 1449 gives 1449 + 1 - 400 = 1050.
        if (rect.top() < value || rect.height() > height)
            target = rect.top();
        else if (rect.bottom() >= value + height)
            target = rect.bottom() + 1 - height;
        break;
    case PositionAtTop:
        target = rect.top();
        break;
    case PositionAtBottom:
        target = rect.bottom() + 1 - height;
        break;
    case PositionAtCenter:
        target = rect.top() - (height - rect.height()) / 2;
        break;
    }
    // This change is not marked as the view's own, so onScrolled drops any anchor and works out
    // following again.
    verticalScrollBar()->setValue(target);
}

QModelIndex BatchedListView::indexAt(const QPoint& point) const
{
    layOutPending();
    if (!model() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const int row = rowAtContentY(point.y() + verticalOffset());
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

void BatchedListView::setModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_anchor = QPersistentModelIndex();
    invalidateFrom(0);
    // Resetting the model in the base resets the scroll position; the counter keeps that from
    // reading as a move from outside.
    ++m_ownScrolling;
    QAbstractItemView::setModel(model);
    --m_ownScrolling;
    if (!model)
        return;
    // The rows on screen are noted before the model changes under them.
    const auto capture = [this] { captureAnchor(); };
    // Moved rows or a changed layout can shift any row, so all offsets are dropped. Inserts are
    // handled in rowsInserted.
    m_modelConnections = {
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, capture),
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, capture),
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, capture),
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { invalidateFrom(0); }),
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { invalidateFrom(0); }),
    };
    scheduleDelayedItemsLayout();
}

void BatchedListView::reset()
{
    m_anchor = QPersistentModelIndex();
    invalidateFrom(0);
    ++m_ownScrolling;
    QAbstractItemView::reset();
    --m_ownScrolling;
    scheduleDelayedItemsLayout();
}

void BatchedListView::doItemsLayout()
{
    // The flag is saved and restored, not just cleared, so a nested call leaves the outer pass's
    // flag in place.
    const bool nested = std::exchange(m_inLayout, true);
    // The anchor must be taken before any offsets are dropped, while indexAt still finds the rows
    // on screen.
    captureAnchor();
    const auto* delegate = qobject_cast<const CachedSizeDelegate*>(itemDelegate());
    // Sizes dropped wholesale (a new look, a new width) change every row.
    if (viewport()->width() != m_layoutWidth
        || (delegate && delegate->cachedSizeCount(viewport()->width()) < laidOutRows()))
        invalidateFrom(0);
    // The row count is taken before measuring, so only rows from the first new one down are
    // repainted.
    m_batching = needsBatches();
    const int firstChanged = laidOutRows();
    layOutRows(m_batching ? m_batchSize : std::numeric_limits<int>::max());
    // The base's pass would repaint the whole viewport; the rows above the
    // first one laid out again look as they did, and a scroll moves them.
    ++m_ownScrolling;
    updateGeometries();
    --m_ownScrolling;
    m_inLayout = nested;
    afterLayoutPass();
    repaintFrom(firstChanged);
}

// Row 0, or a row past the measured ones, repaints everything. Otherwise only the part from that
// row's top down is repainted. For example, a top at 2000 with an offset of 1800 repaints from y
// 200; a top above the viewport is clamped to 0.
void BatchedListView::repaintFrom(int row)
{
    if (row <= 0 || row > laidOutRows()) {
        viewport()->update();
        return;
    }
    const int top = qMax(m_tops[static_cast<std::size_t>(row)] - verticalOffset(), 0);
    if (top < viewport()->height())
        viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

int BatchedListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// Entries up to and including m_tops[row] stay, because a row's top depends only on the rows above
// it. For example, row 3 keeps 4 entries. A negative row counts as 0, and a row at or past the
// measured count changes nothing.
void BatchedListView::invalidateFrom(int row)
{
    if (row < laidOutRows())
        m_tops.resize(static_cast<std::size_t>(qMax(row, 0)) + 1);
}

void BatchedListView::layOutRows(int limit)
{
    const int width = viewport()->width();
    // A new width can rewrap every row, so all offsets go and only the top of 0 remains.
    if (width != m_layoutWidth) {
        m_tops.assign(1, 0);
        m_layoutWidth = width;
    }
    const int rows = rowCount();
    if (laidOutRows() >= rows || limit <= 0)
        return;
    // One option for the pass: building it is dearer than a cached size.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, width, 0);
    // Each row pushes the previous top plus its height. For example, tops [0, 20, 45] and a 30 px
    // row give 75.
    for (int row = laidOutRows(); row < rows && limit > 0; ++row, --limit)
        m_tops.push_back(m_tops.back() + rowHeight(row, option));
}

// Negative size hints count as 0. A row with no delegate is 0 px high, and paintEvent skips it.
int BatchedListView::rowHeight(int row, const QStyleOptionViewItem& option) const
{
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate ? qMax(0, delegate->sizeHint(option, index).height()) : 0;
}

// upper_bound finds the first top past y, and one before it is the row that spans y. For example,
// tops [0, 20, 45, 75] with y = 20 give row 1. A zero-height row shares its top with the next row,
// so it is never returned.
int BatchedListView::rowAtContentY(int y) const
{
    if (y < 0 || y >= contentHeight())
        return -1;
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return static_cast<int>(after - m_tops.begin()) - 1;
}

// Without a caching delegate, batches start when more rows remain than one batch. With one, rows
// whose size is already cached at this width count as cheap. For example, 5000 rows remain, 4900
// are cached and the batch is 200: 100 is not above 200, so one pass does it all.
bool BatchedListView::needsBatches() const
{
    const auto* delegate = qobject_cast<const CachedSizeDelegate*>(itemDelegate());
    const int unlaid = rowCount() - laidOutRows();
    if (!delegate)
        return unlaid > m_batchSize;
    // Rows measured before (at this width) cost a look-up each.
    const qsizetype measured = qMax<qsizetype>(delegate->cachedSizeCount(viewport()->width()) - laidOutRows(), 0);
    return unlaid - measured > m_batchSize;
}

bool BatchedListView::isLayoutComplete() const
{
    return laidOutRows() >= rowCount();
}

// A zero-interval timer runs each batch after the events already queued. A timer that is already
// running is left alone, so there is never more than one.
void BatchedListView::afterLayoutPass()
{
    if (m_batching && !isLayoutComplete()) {
        if (!m_batchTimer.isActive())
            m_batchTimer.start(0, this);
        return;
    }
    m_batchTimer.stop();
    finishLayout();
}

QModelIndex BatchedListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    // With no current row this is -1, so MoveDown goes to row 0 and MoveUp clamps to row 0.
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // Page size is estimated from the font's line height, not from the real row heights.
    const int page = qMax(1, viewport()->height() / qMax(1, fontMetrics().height()));
    int row = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - page;
        break;
    case MovePageDown:
        row = current + page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(qBound(0, row, rows - 1), 0, rootIndex());
}

int BatchedListView::horizontalOffset() const
{
    return 0;
}

int BatchedListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool BatchedListView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void BatchedListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags)
{
    if (!model() || !selectionModel())
        return;
    // The rect is turned into content coordinates and clamped to the content. A rect wholly
    // outside it gives -1 and selects nothing.
    const QRect content = rect.normalized().translated(0, verticalOffset());
    int first = rowAtContentY(qMax(content.top(), 0));
    int last = rowAtContentY(qMin(content.bottom(), contentHeight() - 1));
    if (first < 0 || last < 0)
        return;
    if (first > last)
        std::swap(first, last);
    const QItemSelection selection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, flags);
}

// Each range becomes the span from its first row's rect to its last row's rect. Ranges with an end
// that is not yet measured are left out.
QRegion BatchedListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        const QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
        const QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
        if (!top.isNull() && !bottom.isNull())
            region += top.united(bottom);
    }
    return region;
}

void BatchedListView::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int offset = verticalOffset();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    const int width = viewport()->width();
    // Painting starts at the row under the top of the dirty area; a top past the content paints
    // nothing.
    int row = rowAtContentY(qMax(area.top() + offset, 0));
    if (row < 0)
        return;
    for (; row < laidOutRows(); ++row) {
        const auto at = static_cast<std::size_t>(row);
        const int top = m_tops[at] - offset;
        if (top > area.bottom())
            break;
        const int height = m_tops[at + 1] - m_tops[at];
        if (height <= 0)
            continue;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = QRect(0, top, width, height);
        // The state is reset for each row so that Selected and HasFocus do not carry over.
        option.state = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == currentIndex() && hasFocus())
            option.state |= QStyle::State_HasFocus;
        if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
            delegate->paint(&painter, option, index);
    }
}

void BatchedListView::scrollContentsBy(int, int dy)
{
    // Rows fill the width: nothing moves sideways.
    QAbstractItemView::scrollContentsBy(0, dy);
}

// The whole pass counts as the view's own scrolling, since setRange can clamp the value and emit
// valueChanged. For example, 5000 px of content in a 600 px viewport gives a maximum of 4400.
void BatchedListView::updateGeometries()
{
    ++m_ownScrolling;
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    bar->setSingleStep(qMax(1, fontMetrics().height()));
    bar->setPageStep(qMax(1, height));
    bar->setRange(0, qMax(0, contentHeight() - height));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
    // The scroll bar shows or hides now rather than a turn later, so the
    // rows take their new width within this pass.
    const bool barNeeded = bar->maximum() > bar->minimum();
    if (!m_layingOutChildren && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && barNeeded != bar->isVisible()) {
        // The LayoutRequest goes straight to the base's handler to lay out the scroll bars now.
        // The flag stops the resize it causes from sending the request again.
        m_layingOutChildren = true;
        QEvent request(QEvent::LayoutRequest);
        QAbstractItemView::event(&request);
        m_layingOutChildren = false;
    }
    // A batched layout goes to the bottom once, when it is done.
    if (m_following && !m_batching)
        bar->setValue(bar->maximum());
    --m_ownScrolling;
}

void BatchedListView::timerEvent(QTimerEvent* event)
{
    // Other timers go to the base. Any scrolling they cause is marked as the view's own.
    if (event->timerId() != m_batchTimer.timerId()) {
        ++m_ownScrolling;
        QAbstractItemView::timerEvent(event);
        --m_ownScrolling;
        return;
    }
    const int firstChanged = laidOutRows();
    // The scroll range is set again once the first screen fills and when
    // the batches are done, not at every batch (each would redraw the bar).
    const bool fillsFirstScreen = contentHeight() < viewport()->height();
    layOutRows(m_batchSize);
    if (fillsFirstScreen || isLayoutComplete())
        updateGeometries();
    afterLayoutPass();
    repaintFrom(firstChanged);
}

void BatchedListView::resizeEvent(QResizeEvent* event)
{
    // Rows wrap to the viewport's width; a new height needs no new layout.
    if (event->size().width() != event->oldSize().width()) {
        // The anchor is taken before the new width drops the offsets.
        captureAnchor();
        scheduleDelayedItemsLayout();
    }
    ++m_ownScrolling;
    // The base's resize handling can clamp the scroll value; that is not a move from outside.
    QAbstractItemView::resizeEvent(event);
    --m_ownScrolling;
}

void BatchedListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    captureAnchor();
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // A changed row may have a new height: the rows from it on move.
    if (topLeft.isValid() && topLeft.parent() == rootIndex())
        invalidateFrom(topLeft.row());
    scheduleDelayedItemsLayout();
}

void BatchedListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // Rows appended to a laid-out list are measured alone; rows put in
    // between move those after them.
    if (parent == rootIndex())
        invalidateFrom(start);
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void BatchedListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // A persistent index to a row that is removed becomes invalid, and placeAnchor then leaves the
    // position to following.
    captureAnchor();
    if (parent == rootIndex())
        invalidateFrom(start);
    ++m_ownScrolling;
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    --m_ownScrolling;
    scheduleDelayedItemsLayout();
}

// A held anchor wins over following. If neither applies, the scroll value stays as the bar left
// it. Following is then worked out from the position that results.
void BatchedListView::finishLayout()
{
    m_batching = false;
    if (!placeAnchor() && m_following)
        setScrollValue(verticalScrollBar()->maximum());
    setFollowing(isNearBottom(verticalScrollBar()->value()));
}

void BatchedListView::captureAnchor()
{
    // Nothing is taken while following, since the bottom pin places the view. An anchor already
    // held wins, so the first of several changes decides. Mid-batch passes take nothing either.
    if (m_following || m_anchor.isValid() || m_batching || !model())
        return;
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid())
        return;
    m_anchor = top;
    // The offset is 0 or negative when the row is partly scrolled off. For example, -15 keeps the
    // row 15 px above the viewport's top after placing.
    m_anchorTop = visualRect(top).top();
}

// The anchor is used up whether or not it can be placed. The scroll value is the row's content top
// minus the saved offset. For example, 3000 - (-15) gives 3015.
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

// For example, with a maximum of 4400 and a margin of 50, values above 4350 count as near the
// bottom.
bool BatchedListView::isNearBottom(int value) const
{
    return verticalScrollBar()->maximum() - value < m_followMargin;
}

// The signal fires only when the value changes.
void BatchedListView::setFollowing(bool following)
{
    following = following && m_followEnabled;
    if (following == m_following)
        return;
    m_following = following;
    emit followingBottomChanged(following);
}

// Changes the view makes itself end here. Any other move, whether from the user or from scrollTo,
// drops the anchor.
void BatchedListView::onScrolled(int value)
{
    if (m_ownScrolling > 0)
        return;
    // Whoever moved the list chose its place; no row is held any more.
    m_anchor = QPersistentModelIndex();
    setFollowing(isNearBottom(value));
}

} // namespace cf
