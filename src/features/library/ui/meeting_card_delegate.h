#pragma once

#include <QPersistentModelIndex>
#include <QRect>

#include "ui/list/cached_size_delegate.h"

namespace cf {

struct Meeting;

// The parts of a card a press can land on.
enum class MeetingCardPart { none, body, resumeButton, deleteButton };

// Where the parts of a card lie.
struct MeetingCardGeometry {
    QRect card;
    QRect icon;
    QRect text;
    // Empty when the card has no "恢复" button.
    QRect resumeButton;
    QRect deleteButton;
    QRect badge;
    QRect chevron;
};

// Paints the meetings page's rows: a day heading, or a meeting's card with
// its status icon, title (and AI badge), time and duration, the resume and
// delete buttons, its status badge and a chevron.
class MeetingCardDelegate final : public CachedSizeDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingCardDelegate)

public:
    explicit MeetingCardDelegate(QObject* parent = nullptr);
    ~MeetingCardDelegate() override;

    static MeetingCardGeometry cardGeometry(const QRect& row, const Meeting& meeting, bool isCurrentRecording,
                                            bool showsResume);
    // The part of the row at `position`; none for a heading.
    static MeetingCardPart partAt(const QModelIndex& index, const QRect& row, QPoint position);

    void setHovered(const QModelIndex& index, MeetingCardPart part);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const override;

private:
    void paintHeader(QPainter* painter, const QRect& row, const QString& label) const;
    void paintCard(QPainter* painter, const QRect& row, const QModelIndex& index) const;

    QPersistentModelIndex m_hovered;
    MeetingCardPart m_hoveredPart = MeetingCardPart::none;
};

} // namespace cf
