#pragma once

#include <vector>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPersistentModelIndex>
#include <QRect>
#include <QStringList>

#include "ui/list/cached_size_delegate.h"
#include "ui/theme/elevated_surface.h"

namespace cf {

// Where a meeting's heading paints: its title (cut with an ellipsis) over
// "<date> · <n> 项待办"; the box takes the hover look and the click.
struct TodoGroupHeaderGeometry {
    QRect box;
    QRect title;
    QRect summary;
    QString shownTitle;
};

// Where a to-do's card paints: the empty circle, its text (at most two
// lines, the last cut with an ellipsis), the owner, " · 截止 " and the
// deadline (in the error colour and semibold when overdue), the priority
// pill and a chevron. The card takes the hover look and the click.
struct TodoCardGeometry {
    QRect card;
    QRect circle;
    QRect text;
    QStringList textLines;
    QRect owner;
    QString shownOwner;
    QRect separator;
    QRect deadline;
    QString shownDeadline;
    QFont deadlineFont;
    QColor deadlineColor;
    QRect pill;
    QRect chevron;
};

// Paints the to-do page's rows (TodoListModel): headings and cards in a
// centred column at most 820 wide.
class TodoRowDelegate final : public CachedSizeDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoRowDelegate)

public:
    explicit TodoRowDelegate(QObject* parent = nullptr);
    ~TodoRowDelegate() override;

    static TodoGroupHeaderGeometry headerGeometry(const QRect& row, const QModelIndex& index);
    static TodoCardGeometry cardGeometry(const QRect& row, const QModelIndex& index);
    // The part of a row that opens its meeting; empty when there is none.
    static QRect clickableRect(const QRect& row, const QModelIndex& index);

    void setHovered(const QModelIndex& index);
    QModelIndex hovered() const { return m_hovered; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCardShadow(QPainter* painter, const QRect& card) const;

    QPersistentModelIndex m_hovered;
    // The card's shadow, blurred once per card size and pixel ratio.
    mutable QHash<quint64, std::vector<ShadowImage>> m_shadows;
    mutable qreal m_shadowRatio = 0;
};

} // namespace cf
