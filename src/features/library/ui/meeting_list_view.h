#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QRect>
#include <QString>

#include "features/library/ui/meeting_card_delegate.h"
#include "ui/list/batched_list_view.h"

namespace cf {

class MeetingListModel;

// The meetings under their day headings. A tap on a card opens it, a tap
// on its resume or delete button asks for that, a right click asks for the
// card's menu. A busy or disabled button takes no tap.
class MeetingListView final : public BatchedListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingListView)

public:
    explicit MeetingListView(MeetingListModel* model, QWidget* parent = nullptr);
    ~MeetingListView() override;

    // The card's part in viewport coordinates; empty when not laid out.
    QRect partRect(const QString& meetingId, MeetingCardPart part) const;

signals:
    void openRequested(const QString& meetingId);
    void resumeRequested(const QString& meetingId);
    void deleteRequested(const QString& meetingId);
    void menuRequested(const QString& meetingId, const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MeetingCardPart partAt(const QModelIndex& index, QPoint position) const;
    QString meetingIdAt(const QModelIndex& index) const;

    MeetingListModel* m_model;
    MeetingCardDelegate* m_delegate;
    QPersistentModelIndex m_pressed;
    MeetingCardPart m_pressedPart = MeetingCardPart::none;
};

} // namespace cf
