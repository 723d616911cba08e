#pragma once

#include <vector>

#include <QAbstractItemView>
#include <QBasicTimer>
#include <QPersistentModelIndex>

namespace cf {

// The view of a long list: rows of their own heights stacked at the full
// width, scrolled by the pixel, no selection look. The view keeps the
// running top of every laid-out row, so a row appended to a laid-out list
// costs the same at ten rows and at ten thousand, and a changed or removed
// row lays out again only the rows from it on. A layout of many unmeasured
// rows (a new model, a reset, a new width) runs in batches so each frame
// does a bounded amount of work; rows a CachedSizeDelegate has measured
// already are laid out in one pass. Either way the rows on screen stay in
// place while rows change, arrive or go.
//
// With following the bottom enabled (live lists), new rows scroll into view
// while the user is at the bottom. Scrolling further than followMargin()
// from the bottom stops following; coming back within it, by any means,
// resumes it.
class BatchedListView : public QAbstractItemView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchedListView)

public:
    explicit BatchedListView(QWidget* parent = nullptr);
    ~BatchedListView() override;

    // Off by default; turning it on follows when the list is at its bottom.
    void setFollowBottomEnabled(bool enabled);
    bool isFollowBottomEnabled() const { return m_followEnabled; }
    bool isFollowingBottom() const { return m_following; }
    int followMargin() const { return m_followMargin; }
    void setFollowMargin(int pixels);

    // Goes to the bottom now and follows it again.
    void scrollToBottom();
    // Puts the top of the row at this fraction (0 to 1) of the viewport's
    // height, as far as the list can scroll; during a batched layout, once
    // it is done.
    void scrollToRowAt(int row, qreal fraction);

    // Rows measured per frame while a batched layout runs.
    int batchSize() const { return m_batchSize; }
    void setBatchSize(int rows);
    // Every row has a height of its own.
    bool uniformItemSizes() const { return false; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;
    void reset() override;

signals:
    void followingBottomChanged(bool following);

protected:
    // The row's place in the whole list, not moved by scrolling; null
    // while the row is not laid out.
    QRect rectForIndex(const QModelIndex& index) const;

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
        const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    int rowCount() const;
    void layOutPending() const;
    int laidOutRows() const { return static_cast<int>(m_tops.size()) - 1; }
    int contentHeight() const { return m_tops.back(); }
    // Forgets the layout of the rows from `row` on; the next layout pass
    // measures them again.
    void invalidateFrom(int row);
    // Measures rows from the first not laid out, at most `limit` of them.
    void layOutRows(int limit);
    int rowHeight(int row, const QStyleOptionViewItem& option) const;
    // The first laid-out row whose bottom lies below content y, or -1.
    int rowAtContentY(int y) const;
    bool needsBatches() const;
    bool isLayoutComplete() const;
    void afterLayoutPass();
    // Repaints the rows from `row` on and the space under them.
    void repaintFrom(int row);
    void finishLayout();
    void captureAnchor();
    bool placeAnchor();
    void setScrollValue(int value);
    bool isNearBottom(int value) const;
    void setFollowing(bool following);
    void onScrolled(int value);

    // m_tops[i] is the top of row i, the last entry the bottom of the last
    // laid-out row.
    std::vector<int> m_tops{0};
    int m_layoutWidth = -1;
    int m_batchSize = 100;
    QBasicTimer m_batchTimer;
    bool m_followEnabled = false;
    bool m_following = false;
    int m_followMargin = 100;
    // Scroll changes made by the view itself (layouts, following, anchors)
    // do not decide whether the user left the bottom.
    int m_ownScrolling = 0;
    bool m_batching = false;
    bool m_layingOutChildren = false;
    bool m_inLayout = false;
    // A row kept at a place in the viewport across a layout.
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace cf
