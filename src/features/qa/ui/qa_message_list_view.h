#pragma once

#include <QPersistentModelIndex>
#include <QRect>
#include <QString>

#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/ui/qa_message_delegate.h"
#include "ui/list/batched_list_view.h"

class QVariantAnimation;

namespace cf {

// The chat's messages painted by QaMessageDelegate, following the end while
// the user is at it. The copy button, "重试", "代理设置" and the citation
// chips answer a click, and Tab walks them (Enter or Space presses the one
// focused) as it walked the buttons of the bubbles; the pointer turns into
// a hand over them and a chip's tooltip names its meeting. A row's text is
// painted, not selectable: its context menu copies the question or the
// answer instead.
class QaMessageListView final : public BatchedListView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaMessageListView)

public:
    explicit QaMessageListView(QaMessageListModel* model, QWidget* parent = nullptr);
    ~QaMessageListView() override;

    QaMessageListModel* messageModel() const { return m_model; }
    QaMessageDelegate* messageDelegate() const { return m_delegate; }
    // At most this wide: a share of the window.
    void setMaximumBubbleWidth(int width);

    // The message's row, and where it and one of its actions paint, in the
    // viewport; empty when there is no such row or it is not laid out (as
    // it is now) yet.
    QModelIndex messageIndex(int message) const;
    QRect messageRect(int message) const;
    QRect actionRect(int message, const QaRowAction& action) const;
    QaMessageGeometry messageGeometry(int message) const;
    // Brings the message's action into view and answers where it paints.
    QRect revealAction(int message, const QaRowAction& action);
    // Presses an action as a click would.
    void trigger(const QModelIndex& index, const QaRowAction& action);
    // The thinking hint's dots are moving.
    bool isHintAnimating() const;

signals:
    void copyRequested(int index);
    void retryRequested(int index);
    void proxyRequested();
    void citationClicked(const cf::RagCitation& citation);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Target {
        QPersistentModelIndex index;
        QaRowAction action;
    };

    Target targetAt(QPoint position) const;
    void hover(const Target& target);
    void focusTarget(const Target& target);
    void repaintIndex(const QModelIndex& index);
    // The action after (or before) the focused one across the rows; none
    // past the ends.
    Target nextTarget(bool forward) const;
    void watchHints();

    QaMessageListModel* m_model;
    QaMessageDelegate* m_delegate;
    Target m_pressed;
    Target m_hovered;
    QVariantAnimation* m_blink;
    QVariantAnimation* m_fade;
    // The stage the waiting answer's hint shows.
    int m_hintStage = -1;
};

} // namespace cf
