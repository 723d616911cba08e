#pragma once

#include <QString>
#include <QTimer>

#include "ui/list/pointer_list_view.h"

namespace cf {

class FinalListModel;
class FinalPaneDelegate;

// The list of the final pane. Rows are painted, so the keys of a line
// ("final-<id>") and of its star ("final-key-<id>") are found through
// indexForKey and the rectangle helpers. Repaints only the rows that are
// still flashing while lines arrive.
class FinalPaneView final : public PointerListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FinalPaneView)

public:
    explicit FinalPaneView(FinalListModel* model, QWidget* parent = nullptr);
    ~FinalPaneView() override;

    FinalPaneDelegate* delegate() const { return m_delegate; }

    // The row of "final-<id>" or "final-key-<id>"; invalid when there is none.
    QModelIndex indexForKey(const QString& key) const;
    // In viewport coordinates; empty when the row is not laid out.
    QRect rowRect(const QString& segmentId) const;
    QRect starRect(const QString& segmentId) const;
    bool isStarShown(const QString& segmentId) const;
    // The star's tooltip; empty while the star is not shown.
    QString starToolTip(const QString& segmentId) const;
    QString hoveredSegmentId() const;

    // Lays out what is pending now, so the scroll extent counts every row.
    void layOutNow() { executeDelayedItemsLayout(); }

signals:
    void starClicked(const QString& segmentId);

protected:
    QModelIndex hoveredRow() const override;
    void setHoveredRow(const QModelIndex& index) override;
    // Only a press on the star shown makes a click.
    bool startsClick(const QModelIndex& index, const QPoint& position) const override;
    void showToolTip(const QHelpEvent& help) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    QModelIndex indexOfSegment(const QString& segmentId) const;
    void repaintFlashing();

    FinalListModel* m_model;
    FinalPaneDelegate* m_delegate;
    QTimer m_flashTimer;
    QList<qsizetype> m_flashing;
};

} // namespace cf
