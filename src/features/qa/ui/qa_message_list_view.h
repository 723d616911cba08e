#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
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
// a hand over them and a chip's tooltip names its meeting. A question's or a
// finished answer's text is painted; a press on it (or Tab onto a question)
// puts one read-only text widget exactly over it, showing the same text, so
// the press starts a selection in place and Ctrl+C copies it. A press
// elsewhere, another row, a change of that row or a new width take it away;
// a scroll moves it with its row. A row's context menu copies the question
// or the answer whole.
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
    // The text widget over a row, and that row; null without one.
    QWidget* textOverlay() const { return m_overlay; }
    QModelIndex overlaidIndex() const { return m_overlayIndex; }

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
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // Puts the text widget over the row's text; false when the row has no
    // selectable text or is not laid out yet.
    bool showTextOverlay(const QModelIndex& index);
    void hideTextOverlay();
    void placeTextOverlay();
    bool overlayHasFocus() const;
    // Hands a pointer event on the row's text to the widget over it.
    void forwardToOverlay(QMouseEvent* event);

    QaMessageListModel* m_model;
    QaMessageDelegate* m_delegate;
    Target m_pressed;
    Target m_hovered;
    QPointer<QWidget> m_overlay;
    // The widget that takes the overlay's pointer events.
    QPointer<QWidget> m_overlayTarget;
    QPersistentModelIndex m_overlayIndex;
    // A press on the text went to the overlay: its drag follows it there.
    bool m_forwarding = false;
    QVariantAnimation* m_blink;
    QVariantAnimation* m_fade;
    // The stage the waiting answer's hint shows.
    int m_hintStage = -1;
};

} // namespace cf
