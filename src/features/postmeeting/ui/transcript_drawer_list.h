#pragma once

#include <QPersistentModelIndex>
#include <QString>

#include "ui/list/pointer_list_view.h"

namespace cf {

class TranscriptDrawerDelegate;
class TranscriptDrawerListModel;

// The list of the transcript drawer. Rows are painted, so a segment's tile
// ("transcript-seg-<id>"), its star ("transcript-key-<id>") and its edit
// button ("transcript-edit-<id>") are found through the rectangle helpers.
class TranscriptDrawerList final : public PointerListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptDrawerList)

public:
    TranscriptDrawerList(TranscriptDrawerListModel* model, bool editable, QWidget* parent = nullptr);
    ~TranscriptDrawerList() override;

    TranscriptDrawerDelegate* delegate() const { return m_delegate; }
    TranscriptDrawerListModel* drawerModel() const { return m_model; }

    QModelIndex indexOfSegment(const QString& segmentId) const;
    // In viewport coordinates; empty when the row is not laid out or the
    // button is not shown.
    QRect rowRect(const QString& segmentId) const;
    QRect starRect(const QString& segmentId) const;
    QRect editRect(const QString& segmentId) const;
    QString hoveredSegmentId() const;
    // Tile taps and the edit button do nothing while a replace-all runs.
    void setReplacing(bool replacing);

    // Lays out what is pending now, so the scroll extent counts every row.
    void layOutNow() { executeDelayedItemsLayout(); }

signals:
    void starClicked(const QString& segmentId);
    void segmentTapped(const QString& segmentId);

protected:
    QModelIndex hoveredRow() const override;
    void setHoveredRow(const QModelIndex& index) override;
    // Gaps take neither the hover nor a press.
    QModelIndex hoverTarget(const QPoint& position) const override;
    bool takesPress(const QModelIndex& index) const override;
    void showToolTip(const QHelpEvent& help) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TranscriptDrawerListModel* m_model;
    TranscriptDrawerDelegate* m_delegate;
    bool m_editable;
    bool m_replacing = false;
};

} // namespace cf
