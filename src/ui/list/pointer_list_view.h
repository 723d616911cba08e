#pragma once

#include <QPersistentModelIndex>

#include "ui/list/batched_list_view.h"

class QHelpEvent;
class QMouseEvent;

namespace cf {

// A painted list whose rows answer the pointer: the row under it is
// hovered (its delegate paints the look), a left press on a row that takes
// one is remembered, and a click is that press released on the same row. A
// quick second click is one more press.
class PointerListView : public BatchedListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PointerListView)

public:
    explicit PointerListView(QWidget* parent = nullptr);
    ~PointerListView() override;

protected:
    // The row the delegate paints as hovered.
    virtual QModelIndex hoveredRow() const = 0;
    virtual void setHoveredRow(const QModelIndex& index) = 0;
    // The row that the pointer at `position` hovers; by default the one under it.
    virtual QModelIndex hoverTarget(const QPoint& position) const;
    // Whether a left press on `index` is the list's; it hovers the row then.
    virtual bool takesPress(const QModelIndex& index) const;
    // Whether that press, at `position`, may become a click.
    virtual bool startsClick(const QModelIndex& index, const QPoint& position) const;
    // A tooltip asked for over the rows.
    virtual void showToolTip(const QHelpEvent& help) = 0;

    void hover(const QPoint& position);
    // The row of the press, once `release` let it go on that row; invalid
    // otherwise.
    QPersistentModelIndex clickedRow(const QMouseEvent& release);

    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPersistentModelIndex m_pressed;
};

} // namespace cf
