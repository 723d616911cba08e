#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

#include "features/recordings/ui/recording_row_delegate.h"
#include "native/generated/core_types.h"
#include "ui/list/batched_list_view.h"

class QVariantAnimation;

namespace cf {

class RecordingListModel;

// The recordings, one painted row each. A tap on a row's export button or
// elsewhere on the row exports it, a tap on its delete button deletes it,
// and a swipe from right to left asks to delete it; the row springs back
// whatever the answer.
class RecordingListView final : public BatchedListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingListView)

public:
    explicit RecordingListView(RecordingListModel* model, QWidget* parent = nullptr);
    ~RecordingListView() override;

    // The row's rectangle in the viewport; empty when there is no such row.
    QRect rowRect(const QString& meetingId) const;
    // How far the swiped row is moved (negative: to the left); 0 at rest.
    int swipeOffset() const { return m_offset; }

signals:
    void exportRequested(const cf::RecordingInfo& info);
    void deleteRequested(const cf::RecordingInfo& info);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    RecordingInfo infoAt(const QModelIndex& index) const;
    void hover(QPoint position);
    void setOffset(int offset);
    void springBack();

    RecordingListModel* m_model;
    RecordingRowDelegate* m_delegate;
    QPointer<QVariantAnimation> m_spring;
    QPersistentModelIndex m_pressed;
    RecordingRowPart m_pressedPart = RecordingRowPart::none;
    QPoint m_pressPos;
    bool m_swiping = false;
    int m_offset = 0;
};

} // namespace cf
