#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace cf {

// The view of a long list: rows of their own heights, scrolled by the
// pixel, no selection look. A layout of many unmeasured rows (a new model,
// a reset, a new width) runs in batches so each frame does a bounded amount
// of work; a layout whose rows a CachedSizeDelegate has measured already
// runs in one pass. Either way the rows on screen stay in place while rows
// change, arrive or go.
//
// With following the bottom enabled (live lists), new rows scroll into view
// while the user is at the bottom. Scrolling further than followMargin()
// from the bottom stops following; coming back within it, by any means,
// resumes it.
class BatchedListView : public QListView {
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

    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;
    void reset() override;

signals:
    void followingBottomChanged(bool following);

protected:
    void updateGeometries() override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
        const QList<int>& roles = QList<int>()) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    bool needsBatches() const;
    bool isLayoutComplete() const;
    void finishLayout();
    void captureAnchor();
    bool placeAnchor();
    void setScrollValue(int value);
    bool isNearBottom(int value) const;
    void setFollowing(bool following);
    void onScrolled(int value);

    bool m_followEnabled = false;
    bool m_following = false;
    int m_followMargin = 100;
    // Scroll changes made by the view itself (layouts, following, anchors)
    // do not decide whether the user left the bottom.
    int m_ownScrolling = 0;
    bool m_batching = false;
    // A row kept at a place in the viewport across a layout.
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace cf
