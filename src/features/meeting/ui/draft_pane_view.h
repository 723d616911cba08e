#pragma once

#include <QString>
#include <QTimer>

#include "ui/list/batched_list_view.h"
#include "ui/list/cached_size_delegate.h"

namespace cf {

class DraftListModel;

// Paints one draft in secondary text, fading in over its first 400 ms.
class DraftPaneDelegate final : public CachedSizeDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DraftPaneDelegate)

public:
    explicit DraftPaneDelegate(QObject* parent = nullptr);
    ~DraftPaneDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const override;
};

// The list of the draft pane. Rows are painted, so the key of a draft
// ("draft-<id>") is found through indexForKey and rowRect.
class DraftPaneView final : public BatchedListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DraftPaneView)

public:
    explicit DraftPaneView(DraftListModel* model, QWidget* parent = nullptr);
    ~DraftPaneView() override;

    QModelIndex indexForKey(const QString& key) const;
    // In viewport coordinates; empty when the row is not laid out.
    QRect rowRect(const QString& segmentId) const;

    void layOutNow() { executeDelayedItemsLayout(); }

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void repaintFading();

    DraftListModel* m_model;
    QTimer m_fadeTimer;
};

} // namespace cf
