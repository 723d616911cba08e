#include "features/qa/ui/qa_message_list_view.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include "features/qa/ui/qa_thinking_hint.h"
#include "ui/list/row_pointer.h"
#include "ui/widgets/app_button_keys.h"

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
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { m_delegate->forgetAnswers(m_model, first, last); });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_delegate->forgetAllAnswers(); });

    m_blink->setStartValue(0.0);
    m_blink->setEndValue(1.0);
    m_blink->setDuration(QaThinkingHint::kCycleMs);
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
        if (last.isValid())
            viewport()->update(visualRect(last));
    });
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &QaMessageListView::watchHints);
    connect(model, &QAbstractItemModel::dataChanged, this, &QaMessageListView::watchHints);
    connect(model, &QAbstractItemModel::modelReset, this, &QaMessageListView::watchHints);
}

QaMessageListView::~QaMessageListView() = default;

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
    if (width == m_delegate->maximumBubbleWidth())
        return;
    m_delegate->setMaximumBubbleWidth(width);
}

QModelIndex QaMessageListView::messageIndex(int message) const
{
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
    if (m_hovered.index == target.index && m_hovered.action == target.action)
        return;
    const QPersistentModelIndex previous = m_hovered.index;
    m_hovered = target;
    m_delegate->setHovered(target.index, target.action);
    repaintIndex(previous);
    repaintIndex(target.index);
    viewport()->setCursor(target.action.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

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
}

void QaMessageListView::trigger(const QModelIndex& index, const QaRowAction& action)
{
    if (!index.isValid())
        return;
    const int message = index.data(QaMessageListModel::MessageIndexRole).toInt();
    switch (action.kind) {
    case QaRowAction::Kind::none:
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
        if (action.citation >= 1 && action.citation <= citations.size())
            emit citationClicked(citations.at(action.citation - 1));
        return;
    }
    }
}

void QaMessageListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mousePressEvent(event);
    event->accept();
    m_pressed = targetAt(event->position().toPoint());
}

void QaMessageListView::mouseMoveEvent(QMouseEvent* event)
{
    hover(targetAt(event->position().toPoint()));
    event->accept();
}

void QaMessageListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return BatchedListView::mouseReleaseEvent(event);
    event->accept();
    const Target pressed = std::exchange(m_pressed, Target{});
    const Target released = targetAt(event->position().toPoint());
    // A press and a release on the same button, as a button counts a click.
    if (!pressed.index.isValid() || released.index != pressed.index || released.action != pressed.action)
        return;
    trigger(pressed.index, pressed.action);
}

void QaMessageListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second tap is a tap of its own.
    mousePressEvent(event);
}

void QaMessageListView::leaveEvent(QEvent* event)
{
    hover({});
    BatchedListView::leaveEvent(event);
}

void QaMessageListView::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard, the menu of the row whose action has the focus.
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard && m_delegate->focusedIndex().isValid();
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("复制"));
    copy->setData(message);
    connect(copy, &QAction::triggered, this, [this, message] { emit copyRequested(message); });
    const QRect focused = m_delegate->actionRect(visualRect(index), index, m_delegate->focusedAction());
    menu->popup(byKeyboard ? viewport()->mapToGlobal(focused.center()) : event->globalPos());
}

QaMessageListView::Target QaMessageListView::nextTarget(bool forward) const
{
    const int rows = m_model->rowCount();
    const QModelIndex focused = m_delegate->focusedIndex();
    int row = focused.isValid() ? focused.row() : (forward ? 0 : rows - 1);
    bool started = !focused.isValid();
    while (row >= 0 && row < rows) {
        const QModelIndex index = m_model->index(row, 0);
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
    // A menu opened over the list gives the focus back to the same action.
    if (event->reason() != Qt::PopupFocusReason)
        focusTarget({});
}

bool QaMessageListView::focusNextPrevChild(bool next)
{
    if (hasFocus()) {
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
    if (isActivationKey(event) && m_delegate->focusedIndex().isValid()) {
        event->accept();
        trigger(m_delegate->focusedIndex(), m_delegate->focusedAction());
        return;
    }
    BatchedListView::keyPressEvent(event);
}

} // namespace cf
