/*
 * Shows the chat's messages through QaMessageDelegate and turns pointer and keyboard input into
 * the delegate's row actions, emitted as signals for copy, retry, proxy settings and citations.
 * Selectable text is not painted: a widget is put over the row's content rect, a label for a
 * question or a read-only text edit for an answer, and it is dropped whenever its row changes or
 * goes, the width changes, or the delegate's geometry stops matching the row. The hovered and
 * focused actions are stored in the delegate, which paints them, and the view repaints both the
 * old row and the new one. Two animations drive the thinking hint on the last row: a looping phase
 * for the dots and a short fade-in for a new stage's word, which watchHints starts and stops after
 * each model change.
 */
#include "features/qa/ui/qa_message_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariantAnimation>

#include "features/qa/ui/qa_thinking_hint.h"
#include "ui/list/row_pointer.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_keys.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

QaMessageListView::QaMessageListView(QaMessageListModel* model, QWidget* parent)
    : BatchedListView(parent)
    , m_model(model)
    , m_delegate(new QaMessageDelegate(this))
    , m_blink(new QVariantAnimation(this))
    , m_fade(new QVariantAnimation(this))
{
    setItemDelegate(m_delegate);
    setModel(model);
    setMouseTracking(true);
    // Reached by Tab only, as the bubbles' buttons were.
    setFocusPolicy(Qt::TabFocus);
    setFollowBottomEnabled(true);
    setFollowMargin(120);
    // The room under the last message the column kept.
    setViewportMargins(0, 0, 0, 12);
    // Connected to the about-to signal, so this runs while first..last still name the rows that
    // are going.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { m_delegate->forgetAnswers(m_model, first, last); });
    // The overlay is hidden before the cached answers are dropped, because it may be showing one
    // of them.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        hideTextOverlay();
        m_delegate->forgetAllAnswers();
    });
    // The text over a row is the row's as it was: a change takes it away.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (m_overlayIndex.isValid() && m_overlayIndex.row() >= first && m_overlayIndex.row() <= last)
            hideTextOverlay();
    });
    // Any change in the overlaid row's range hides the overlay, even if the role that changed is
    // not shown. A streaming answer that grows is one such change.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (m_overlayIndex.isValid() && m_overlayIndex.row() >= topLeft.row()
                    && m_overlayIndex.row() <= bottomRight.row())
                    hideTextOverlay();
            });

    m_blink->setStartValue(0.0);
    m_blink->setEndValue(1.0);
    m_blink->setDuration(kThinkingCycleMs);
    // A loop count of -1 repeats the 0→1 phase with no end, until watchHints stops it.
    m_blink->setLoopCount(-1);
    connect(m_blink, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_delegate->setHintPhase(value.toDouble());
        // Only the last answer waits.
        const QModelIndex last = listRowIndex(*m_model, m_model->rowCount() - 1);
        if (last.isValid() && last.data(QaMessageListModel::ModeRole).toInt() == static_cast<int>(QaMessageMode::hint))
            viewport()->update(m_delegate->geometry(visualRect(last), last).hintDots.adjusted(-1, -1, 1, 1));
    });
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(200);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_delegate->setHintWordOpacity(value.toDouble());
        const QModelIndex last = listRowIndex(*m_model, m_model->rowCount() - 1);
        // The whole last row is repainted here, whatever its mode, because the word's opacity
        // affects more than the dots.
        if (last.isValid())
            viewport()->update(visualRect(last));
    });
    // Each change to the rows or their data checks again whether the last row is waiting.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &QaMessageListView::watchHints);
    connect(model, &QAbstractItemModel::dataChanged, this, &QaMessageListView::watchHints);
    connect(model, &QAbstractItemModel::modelReset, this, &QaMessageListView::watchHints);
}

QaMessageListView::~QaMessageListView() = default;

// The blink runs only while the last row is in hint mode. A stage change fades in only between two
// real stages while the view is visible. For example, stage 0→1 sets the word's opacity to 0 and
// fades it to 1 over 200 ms. Going from -1 (no hint) to 0, or into -1, stops the fade and shows
// the word at full opacity.
void QaMessageListView::watchHints()
{
    // Only the last answer waits; the dots move while it does.
    const int rows = m_model->rowCount();
    const bool waiting = rows > 0
                         && m_model->index(rows - 1, 0).data(QaMessageListModel::ModeRole).toInt()
                                == static_cast<int>(QaMessageMode::hint);
    if (waiting && m_blink->state() != QAbstractAnimation::Running)
        m_blink->start();
    else if (!waiting && m_blink->state() == QAbstractAnimation::Running)
        m_blink->stop();
    // A new stage's word fades in; the first one shows at once.
    const int stage = waiting ? m_model->index(rows - 1, 0).data(QaMessageListModel::ThinkingStageRole).toInt() : -1;
    if (stage != m_hintStage) {
        if (m_hintStage >= 0 && stage >= 0 && isVisible()) {
            m_delegate->setHintWordOpacity(0);
            m_fade->start();
        } else {
            m_fade->stop();
            m_delegate->setHintWordOpacity(1);
        }
        m_hintStage = stage;
    }
}

bool QaMessageListView::isHintAnimating() const
{
    return m_blink->state() == QAbstractAnimation::Running;
}

void QaMessageListView::setMaximumBubbleWidth(int width)
{
    // An unchanged width keeps the overlay. Any other width hides it, since its text was wrapped
    // at the old width.
    if (width == m_delegate->maximumBubbleWidth())
        return;
    hideTextOverlay();
    m_delegate->setMaximumBubbleWidth(width);
}

// Returns whether an overlay now covers `index`; one that already does is kept rather than
// rebuilt. It fails for rows with no selectable text, rows that are not laid out (null rect), and
// rows whose delegate height differs from the view's because the view has not laid them out again
// yet.
bool QaMessageListView::showTextOverlay(const QModelIndex& index)
{
    if (index == m_overlayIndex && m_overlay)
        return true;
    hideTextOverlay();
    if (!QaMessageDelegate::hasSelectableText(index))
        return false;
    const QRect row = visualRect(index);
    if (row.isNull())
        return false;
    const QaMessageGeometry g = m_delegate->geometry(row, index);
    if (g.height != row.height())
        return false;
    const QString content = index.data(QaMessageListModel::ContentRole).toString();
    if (g.mode == QaMessageMode::question) {
        // The question's label as the bubble had it.
        QLabel* label = makePlainLabel(content, viewport(), {.pixelSize = 14, .color = Qt::white, .wordWrap = true});
        label->setObjectName(QStringLiteral("rag-question-text"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_overlay = label;
        m_overlayTarget = label;
    } else {
        // The answer's body as the bubble had it: selectable by the
        // pointer, links inert, nothing loaded.
        auto* edit = new QTextEdit(viewport());
        edit->setObjectName(QStringLiteral("rag-answer-text"));
        // The document is parented to the edit, so it is deleted with the edit; QTextEdit does not
        // take ownership of a document that has another parent.
        QTextDocument* document = m_delegate->selectableAnswer(index, g.content.width()).release();
        document->setParent(edit);
        // The edit takes the document's default font so its text metrics match the rendered
        // document.
        edit->setFont(document->defaultFont());
        edit->setDocument(document);
        edit->setReadOnly(true);
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse);
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->viewport()->setAutoFillBackground(false);
        edit->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, AppColorScheme::of().onSurface);
        edit->setPalette(palette);
        m_overlay = edit;
        // Pointer events are forwarded to this target. For a text edit that is its viewport, where
        // QAbstractScrollArea handles mouse input, not the edit itself.
        m_overlayTarget = edit->viewport();
    }
    // The row's own menu, not the text widget's.
    m_overlay->setContextMenuPolicy(Qt::NoContextMenu);
    // The filter watches for FocusOut; see eventFilter.
    m_overlay->installEventFilter(this);
    m_overlayIndex = index;
    m_overlay->setGeometry(g.content);
    m_overlay->show();
    // The delegate skips painting the overlaid row's text, and the repaint removes the text
    // already painted under the widget.
    m_delegate->setOverlaid(index);
    repaintIndex(index);
    return true;
}

void QaMessageListView::hideTextOverlay()
{
    // Cleared even with no overlay, so a drag never keeps forwarding to a widget that is gone.
    m_forwarding = false;
    if (!m_overlay)
        return;
    // The members are cleared before the widget is hidden or loses focus. A FocusOut this causes
    // then no longer matches m_overlay, and the queued check in eventFilter does nothing.
    QWidget* overlay = m_overlay;
    m_overlay = nullptr;
    m_overlayTarget = nullptr;
    const QPersistentModelIndex index = std::exchange(m_overlayIndex, QPersistentModelIndex());
    // The keyboard stays in the list rather than going on to the next
    // widget of the window.
    if (overlay->hasFocus())
        setFocus(Qt::OtherFocusReason);
    overlay->hide();
    // deleteLater keeps the widget alive until control returns to the event loop.
    overlay->deleteLater();
    m_delegate->setOverlaid({});
    repaintIndex(index);
}

void QaMessageListView::placeTextOverlay()
{
    if (!m_overlay)
        return;
    const QRect row = m_overlayIndex.isValid() ? visualRect(m_overlayIndex) : QRect();
    const QaMessageGeometry g = row.isNull() ? QaMessageGeometry{} : m_delegate->geometry(row, m_overlayIndex);
    // The overlay only moves and is never resized. If its row is no longer laid out, has a
    // different height, or its content size no longer matches the widget's, the overlay is hidden
    // instead.
    if (row.isNull() || g.height != row.height() || g.content.size() != m_overlay->size()) {
        hideTextOverlay();
        return;
    }
    m_overlay->move(g.content.topLeft());
}

bool QaMessageListView::overlayHasFocus() const
{
    return m_overlay && m_overlay->hasFocus();
}

void QaMessageListView::forwardToOverlay(QMouseEvent* event)
{
    if (!m_overlayTarget)
        return;
    // The position is mapped from the list's viewport into the target widget, and into window
    // coordinates for the event's scene position; the global position is kept unchanged.
    const QPointF local = m_overlayTarget->mapFrom(viewport(), event->position());
    QMouseEvent forwarded(event->type(), local, m_overlayTarget->mapTo(window(), local), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    // Sent synchronously, so the target has handled the event before this returns.
    QCoreApplication::sendEvent(m_overlayTarget, &forwarded);
}

void QaMessageListView::scrollContentsBy(int dx, int dy)
{
    BatchedListView::scrollContentsBy(dx, dy);
    placeTextOverlay();
}

void QaMessageListView::updateGeometries()
{
    // Scrolling and relayout move the rows, so the overlay follows or goes.
    BatchedListView::updateGeometries();
    placeTextOverlay();
}

void QaMessageListView::resizeEvent(QResizeEvent* event)
{
    // At another width the text wraps anew.
    if (event->oldSize().width() != event->size().width())
        hideTextOverlay();
    BatchedListView::resizeEvent(event);
    placeTextOverlay();
}

bool QaMessageListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_overlay && event->type() == QEvent::FocusOut) {
        // The keyboard left the text for another widget: the painted text
        // comes back, as a label's selection goes when it loses the focus.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup such as the context menu and a window deactivation keep the overlay. For other
        // reasons the check is queued until focus has settled, and it hides only if the same
        // overlay is still current and still has no focus.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            QMetaObject::invokeMethod(
                this,
                [this, overlay = QPointer<QWidget>(m_overlay)] {
                    if (overlay && overlay == m_overlay && !overlay->hasFocus())
                        hideTextOverlay();
                },
                Qt::QueuedConnection);
        }
    }
    return BatchedListView::eventFilter(watched, event);
}

QModelIndex QaMessageListView::messageIndex(int message) const
{
    // Looks up the row by the message's number through the model's row key, not by row position.
    return listRowIndex(*m_model, m_model->rowIndexOfKey(QStringLiteral("rag-msg-%1").arg(message)));
}

QRect QaMessageListView::messageRect(int message) const
{
    const QModelIndex index = messageIndex(message);
    return index.isValid() ? visualRect(index) : QRect();
}

QaMessageGeometry QaMessageListView::messageGeometry(int message) const
{
    const QModelIndex index = messageIndex(message);
    if (!index.isValid())
        return {};
    const QRect row = visualRect(index);
    if (row.isNull())
        return {};
    // Until the view laid the row out again after a change, what the
    // delegate would paint is not yet what the view shows.
    QaMessageGeometry g = m_delegate->geometry(row, index);
    return g.height == row.height() ? g : QaMessageGeometry{};
}

QRect QaMessageListView::actionRect(int message, const QaRowAction& action) const
{
    const QModelIndex index = messageIndex(message);
    if (!index.isValid())
        return {};
    const QRect row = visualRect(index);
    if (row.isNull() || m_delegate->geometry(row, index).height != row.height())
        return {};
    return m_delegate->actionRect(row, index, action);
}

// If any part of the action is outside the viewport, the scroll bar moves so the action's centre
// lands mid-viewport. For a viewport 600 high and a box centred at y 700, the value grows by 700 −
// 300 = 400. The rect is then read again because the row has moved.
QRect QaMessageListView::revealAction(int message, const QaRowAction& action)
{
    QRect box = actionRect(message, action);
    if (box.isNull())
        return box;
    if (box.top() < 0 || box.bottom() >= viewport()->height()) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + box.center().y() - viewport()->height() / 2);
        box = actionRect(message, action);
    }
    return box;
}

QaMessageListView::Target QaMessageListView::targetAt(QPoint position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {};
    // An index with no action under the point yields an empty Target, so the space between buttons
    // is not a target.
    const QaRowAction action = m_delegate->actionAt(visualRect(index), index, position);
    return action.isValid() ? Target{index, action} : Target{};
}

void QaMessageListView::repaintIndex(const QModelIndex& index)
{
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void QaMessageListView::hover(const Target& target)
{
    // Repeated moves over the same target repaint nothing.
    if (m_hovered.index == target.index && m_hovered.action == target.action)
        return;
    const QPersistentModelIndex previous = m_hovered.index;
    m_hovered = target;
    m_delegate->setHovered(target.index, target.action);
    repaintIndex(previous);
    repaintIndex(target.index);
    // mouseMoveEvent may set the cursor again afterwards to an I-beam over text.
    viewport()->setCursor(target.action.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The delegate's focus mark moves and both rows repaint. The action is scrolled into view before
// any overlay is built, so the overlay is placed at the scrolled position.
void QaMessageListView::focusTarget(const Target& target)
{
    const QPersistentModelIndex previous = m_delegate->focusedIndex();
    m_delegate->setFocused(target.index, target.action);
    repaintIndex(previous);
    repaintIndex(target.index);
    if (target.index.isValid()) {
        const int message = target.index.data(QaMessageListModel::MessageIndexRole).toInt();
        revealAction(message, target.action);
    }
    // On a question the keyboard selects in its text, as in its label.
    if (target.action.kind == QaRowAction::Kind::text && showTextOverlay(target.index)) {
        m_overlay->setFocus(Qt::TabFocusReason);
        return;
    }
    // Moving the focus from a question's text to any other action, or to none, takes the text
    // widget away.
    if (overlayHasFocus())
        hideTextOverlay();
}

void QaMessageListView::trigger(const QModelIndex& index, const QaRowAction& action)
{
    if (!index.isValid())
        return;
    const int message = index.data(QaMessageListModel::MessageIndexRole).toInt();
    switch (action.kind) {
    case QaRowAction::Kind::none:
    case QaRowAction::Kind::text:
        return;
    case QaRowAction::Kind::copy:
        emit copyRequested(message);
        return;
    case QaRowAction::Kind::retry:
        emit retryRequested(message);
        return;
    case QaRowAction::Kind::proxy:
        emit proxyRequested();
        return;
    case QaRowAction::Kind::citation: {
        const auto citations = index.data(QaMessageListModel::CitationsRole).value<QList<RagCitation>>();
        // Citation numbers count from 1 into the row's list. Chip 2 of 3 emits citations.at(1),
        // and a number outside 1..size emits nothing.
        if (action.citation >= 1 && action.citation <= citations.size())
            emit citationClicked(citations.at(action.citation - 1));
        return;
    }
    }
}

// A press on an action only records it and hides the overlay; the click happens on release. A
// press on selectable content opens the overlay, gives it focus and forwards the press, and
// m_forwarding sends the rest of the drag there as well.
void QaMessageListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mousePressEvent(event);
    event->accept();
    const QPoint at = event->position().toPoint();
    m_pressed = targetAt(at);
    if (m_pressed.index.isValid()) {
        hideTextOverlay();
        return;
    }
    // A press on a text selects in the widget put over it.
    const QModelIndex index = indexAt(at);
    if (index.isValid() && QaMessageDelegate::hasSelectableText(index)
        && m_delegate->geometry(visualRect(index), index).content.contains(at) && showTextOverlay(index)) {
        // The keyboard goes on from there: Tab walks on from a question,
        // and an action marked elsewhere is no longer the focused one.
        const QPersistentModelIndex marked = m_delegate->focusedIndex();
        const bool question =
            index.data(QaMessageListModel::ModeRole).toInt() == static_cast<int>(QaMessageMode::question);
        // A question's text is a Tab stop, so it becomes the focused action. An answer's text is
        // not, so the focus mark is cleared.
        m_delegate->setFocused(question ? index : QModelIndex(),
                               question ? QaRowAction{QaRowAction::Kind::text, 0} : QaRowAction{});
        repaintIndex(marked);
        m_overlay->setFocus(Qt::MouseFocusReason);
        forwardToOverlay(event);
        m_forwarding = true;
        return;
    }
    hideTextOverlay();
}

void QaMessageListView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // While a forwarded press is held, moves extend the overlay's selection and hover is not
    // updated.
    if (m_forwarding && (event->buttons() & Qt::LeftButton)) {
        forwardToOverlay(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const Target target = targetAt(at);
    hover(target);
    if (!target.action.isValid()) {
        const QModelIndex index = indexAt(at);
        const bool overText = index.isValid() && QaMessageDelegate::hasSelectableText(index)
                              && m_delegate->geometry(visualRect(index), index).content.contains(at);
        viewport()->setCursor(overText ? Qt::IBeamCursor : Qt::ArrowCursor);
    }
}

void QaMessageListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mouseReleaseEvent(event);
    event->accept();
    // A release that ends a forwarded drag goes to the overlay and triggers nothing.
    if (std::exchange(m_forwarding, false)) {
        forwardToOverlay(event);
        return;
    }
    const Target pressed = std::exchange(m_pressed, Target{});
    const Target released = targetAt(event->position().toPoint());
    // A press and a release on the same button, as a button counts a click.
    if (!pressed.index.isValid() || released.index != pressed.index || released.action != pressed.action)
        return;
    trigger(pressed.index, pressed.action);
}

void QaMessageListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second tap is a tap of its own; on a text it reaches the text
    // widget as the double click it is.
    mousePressEvent(event);
}

void QaMessageListView::leaveEvent(QEvent* event)
{
    // Clears the hover mark and puts back the arrow cursor when the pointer leaves.
    hover({});
    BatchedListView::leaveEvent(event);
}

void QaMessageListView::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard, the menu of the row whose action has the focus.
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard && m_delegate->focusedIndex().isValid();
    // With a focused action and the menu key, the menu belongs to the focused row and opens at
    // that action's centre. Otherwise it belongs to the row under the pointer, and only when the
    // pointer is inside the card.
    const QModelIndex index = byKeyboard ? QModelIndex(m_delegate->focusedIndex()) : indexAt(event->pos());
    const auto mode = static_cast<QaMessageMode>(index.data(QaMessageListModel::ModeRole).toInt());
    if (!index.isValid() || (!byKeyboard && !m_delegate->geometry(visualRect(index), index).card.contains(event->pos()))
        || (mode != QaMessageMode::question && mode != QaMessageMode::answer)) {
        event->ignore();
        return;
    }
    event->accept();
    const int message = index.data(QaMessageListModel::MessageIndexRole).toInt();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rag-message-menu"));
    // WA_DeleteOnClose makes the menu free itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("复制"));
    copy->setData(message);
    connect(copy, &QAction::triggered, this, [this, message] { emit copyRequested(message); });
    const QRect focused = m_delegate->actionRect(visualRect(index), index, m_delegate->focusedAction());
    menu->popup(byKeyboard ? viewport()->mapToGlobal(focused.center()) : event->globalPos());
}

// Steps through the actions of every row in order. With nothing focused it starts at the first
// row's first action (or the last row's last). Otherwise it continues from the focused action
// within its row. For example, focused copy in [copy, citation 1] goes forward to citation 1; from
// citation 1 it moves to the next row's first action. If the focused action is no longer in its
// row, the row's first or last action is taken. Past either end it returns an empty Target.
QaMessageListView::Target QaMessageListView::nextTarget(bool forward) const
{
    const int rows = m_model->rowCount();
    const QModelIndex focused = m_delegate->focusedIndex();
    int row = focused.isValid() ? focused.row() : (forward ? 0 : rows - 1);
    bool started = !focused.isValid();
    while (row >= 0 && row < rows) {
        const QModelIndex index = m_model->index(row, 0);
        // A zero-height rect at the viewport's width is enough here, since only the order of the
        // actions is used.
        const QList<QaRowAction> actions = m_delegate->actions(QRect(0, 0, viewport()->width(), 0), index);
        qsizetype at = forward ? 0 : actions.size() - 1;
        if (!started) {
            const qsizetype current = actions.indexOf(m_delegate->focusedAction());
            at = current < 0 ? (forward ? 0 : actions.size() - 1) : current + (forward ? 1 : -1);
            started = true;
        }
        if (at >= 0 && at < actions.size())
            return {index, actions.at(at)};
        row += forward ? 1 : -1;
    }
    return {};
}

void QaMessageListView::focusInEvent(QFocusEvent* event)
{
    BatchedListView::focusInEvent(event);
    // Tabbed into from before or after: the first or the last action; any
    // other way in marks none until Tab is pressed.
    if (m_delegate->focusedIndex().isValid()
        || (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason))
        return;
    focusTarget(nextTarget(event->reason() == Qt::TabFocusReason));
}

void QaMessageListView::focusOutEvent(QFocusEvent* event)
{
    BatchedListView::focusOutEvent(event);
    // A menu opened over the list gives the focus back to the same action,
    // and a question's text keeps its mark while the keyboard is in it.
    if (event->reason() != Qt::PopupFocusReason && (!m_overlay || QApplication::focusWidget() != m_overlay))
        focusTarget({});
}

bool QaMessageListView::focusNextPrevChild(bool next)
{
    // While the list or its overlay has the focus, Tab moves between actions. Past the last one
    // the mark is cleared and the base class passes focus to the next widget.
    if (hasFocus() || overlayHasFocus()) {
        const Target target = nextTarget(next);
        if (target.index.isValid()) {
            focusTarget(target);
            return true;
        }
        focusTarget({});
    }
    return BatchedListView::focusNextPrevChild(next);
}

void QaMessageListView::keyPressEvent(QKeyEvent* event)
{
    // A text action reaches trigger and does nothing there.
    if (isActivationKey(event) && m_delegate->focusedIndex().isValid()) {
        event->accept();
        trigger(m_delegate->focusedIndex(), m_delegate->focusedAction());
        return;
    }
    BatchedListView::keyPressEvent(event);
}

} // namespace cf
