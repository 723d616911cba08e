/*
 * Builds the question-and-answer panel as a stack above an input area, and keeps both in step with
 * the session's RagQaController. The stack's pages are the message list, a spinner and the empty
 * state with suggestions. Each stateChanged from the followed controller runs render(), which
 * updates the controls only when their inputs changed, picks the stack page and hands the messages
 * to the list model. A streaming answer is not handed over on every state: a single-shot timer
 * paces it to one step per frame and, after a burst, to a budget of settled paragraphs per step.
 * follow() must run before render() whenever the session or account changes, so that the new
 * controller's state changes reach the view.
 */
#include "features/qa/ui/rag_qa_view.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/logging/cf_log.h"
#include "core/routing/cited_passage.h"
#include "core/routing/route_paths.h"
#include "features/proxy/ui/proxy_config_panel.h"
#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/ui/qa_flow_layout.h"
#include "features/qa/ui/qa_message_list_view.h"
#include "features/qa/ui/qa_question_input.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "ui/list/row_pointer.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_busy_ring.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_spinner.h"
#include "ui/widgets/app_switch.h"

namespace cf {

namespace {

// A segment is shown by its id, a note line by its text; a material has no
// place on the meeting's page, so its chip opens the meeting only.
CitedPassage citedPassageOf(const RagCitation& citation)
{
    if (citation.sourceType == QLatin1String("note"))
        return {QString(), citation.text};
    if (citation.sourceType == QLatin1String("material"))
        return {};
    return {citation.segmentId, citation.text};
}

// The share of the window a bubble may take; bubbleWidth() also caps it by the list's viewport and
// never goes below 120 pixels.
constexpr double kBubbleShare = 0.85;

struct EmptyTexts {
    QString subtitle;
    QStringList suggestions;
};

// Only the scope "recent" gets the texts that search across meetings; any other scope, an empty
// one included, gets the texts for a single meeting.
EmptyTexts emptyTextsOf(const QString& scope)
{
    if (scope == QLatin1String("recent"))
        return {QStringLiteral("跨所有历史会议检索，直接提问即可；想聚焦某一场，进入该会议后提问"),
                {QStringLiteral("最近一次会议定了哪些事项？"), QStringLiteral("各项目待办事项汇总"),
                 QStringLiteral("客户反馈里反复出现的问题")}};
    return {QStringLiteral("结合本场转写与历史会议检索"),
            {QStringLiteral("这场会议的主要结论是什么？"), QStringLiteral("有哪些行动项和负责人？"),
             QStringLiteral("上次会议对这个问题是怎么定的？")}};
}

} // namespace

RagQaView::RagQaView(std::shared_ptr<const RagQaConversationsSource> conversations,
                     std::shared_ptr<const ProxyConfigSource> proxyConfig, Router* router, QString sessionId,
                     QString scope, QWidget* parent)
    : QWidget(parent)
    , m_conversations(std::move(conversations))
    , m_proxyConfig(std::move(proxyConfig))
    , m_router(router)
    , m_sessionId(std::move(sessionId))
    , m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("rag-qa-view"));
    const QColor secondary = AppDesignTokens::of().textSecondary;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The order of the pages added below fixes their indexes, which render() uses: 0 is the list,
    // 1 the spinner and 2 the empty state.
    m_messageStack = new QStackedWidget(this);
    m_model = new QaMessageListModel(this);
    m_messagesFrame.setSingleShot(true);
    m_messagesFrame.setTimerType(Qt::PreciseTimer);
    // On timeout the slot reads the controller's current state, not one captured when the timer
    // started, so the newest streamed text is the one paced in.
    connect(&m_messagesFrame, &QTimer::timeout, this, [this] { showMessages(controller()->state()); });
    m_list = new QaMessageListView(m_model, m_messageStack);
    m_list->setObjectName(QStringLiteral("rag-messages"));
    // The viewport's resizes are caught in eventFilter() to recompute the bubble width.
    m_list->viewport()->installEventFilter(this);
    m_messageStack->addWidget(m_list);
    connect(m_list, &QaMessageListView::copyRequested, this, &RagQaView::copyAnswer);
    connect(m_list, &QaMessageListView::retryRequested, this, [this](int index) { spawn(controller()->retry(index)); });
    connect(m_list, &QaMessageListView::proxyRequested, this,
            [this] { spawn(showProxyConfigDialog(this, m_proxyConfig)); });
    // m_router is a QPointer, so a citation click does nothing once the router is gone.
    connect(m_list, &QaMessageListView::citationClicked, this, [this](const RagCitation& citation) {
        if (m_router)
            spawn(m_router->requestGo(postMeetingRoute(citation.meetingId), citedPassageOf(citation)));
    });

    auto* loading = new QWidget(m_messageStack);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new AppSpinner(loading);
    spinner->setObjectName(QStringLiteral("rag-loading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_messageStack->addWidget(loading);

    m_emptyState = new QWidget(m_messageStack);
    m_messageStack->addWidget(m_emptyState);
    layout->addWidget(m_messageStack, 1);

    auto* inputArea = new QWidget(this);
    inputArea->setObjectName(QStringLiteral("rag-input-area"));
    inputArea->setAttribute(Qt::WA_StyledBackground);
    inputArea->setStyleSheet(QStringLiteral("#rag-input-area { border-top: 1px solid %1; }")
                                 .arg(AppColorScheme::of().outlineVariant.name(QColor::HexArgb)));
    auto* inputLayout = new QVBoxLayout(inputArea);
    inputLayout->setContentsMargins(16, 8, 16, 12);
    inputLayout->setSpacing(6);

    auto* thinkingRow = new QHBoxLayout;
    thinkingRow->setSpacing(6);
    m_thinkingIcon = new QLabel(inputArea);
    thinkingRow->addWidget(m_thinkingIcon);
    m_thinkingLabel = makePlainLabel(QStringLiteral("深度思考"), inputArea, {.pixelSize = 13});
    thinkingRow->addWidget(m_thinkingLabel);
    m_thinkingSwitch = new AppSwitch(inputArea);
    m_thinkingSwitch->setObjectName(QStringLiteral("rag-thinking-toggle"));
    connect(m_thinkingSwitch, &AppSwitch::clicked, this,
            [this](bool checked) { controller()->setThinkingEnabled(checked); });
    thinkingRow->addWidget(m_thinkingSwitch);
    m_thinkingNote = makePlainLabel(QString(), inputArea, {.pixelSize = 12, .color = secondary});
    m_thinkingNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    thinkingRow->addWidget(m_thinkingNote, 1);
    inputLayout->addLayout(thinkingRow);

    auto* questionRow = new QHBoxLayout;
    questionRow->setSpacing(8);
    m_input = new QaQuestionInput(inputArea);
    connect(m_input, &QaQuestionInput::sendRequested, this, [this] {
        // Enter is ignored while an answer is being sent; sendText() also refuses while loading.
        if (!controller()->state().sending)
            sendText(m_input->toPlainText());
    });
    questionRow->addWidget(m_input, 1);
    m_send = new QPushButton(inputArea);
    m_send->setObjectName(QStringLiteral("rag-send"));
    m_send->setToolTip(QStringLiteral("发送"));
    m_send->setFixedSize(40, 36);
    setButtonVariant(m_send, AppButtonVariant::filled);
    m_send->setIcon(appSvgIconSet(AppSvgIcon::send, 18, AppColorScheme::of().onPrimary));
    m_sendRing = addButtonBusyRing(m_send, AppColorScheme::of().onPrimary);
    connect(m_send, &QPushButton::clicked, this, [this] { sendText(m_input->toPlainText()); });
    questionRow->addWidget(m_send, 0, Qt::AlignBottom);
    inputLayout->addLayout(questionRow);
    layout->addWidget(inputArea);

    m_conversations->followAccounts(this, [this] {
        follow();
        render();
        // The next account's choice, not the last one's.
        spawn(controller()->loadThinkingPref());
    });
    follow();
    render();

    // Loading the preference waits for the next turn of the event loop; the QPointer skips it if
    // the view was destroyed in between.
    const QPointer<RagQaView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawn(self->controller()->loadThinkingPref());
    });
}

RagQaView::~RagQaView() = default;

std::shared_ptr<RagQaController> RagQaView::controller() const
{
    // Looked up on each call by session id and scope, so after an account change the same view can
    // get another controller.
    return m_conversations->conversations()->conversation(m_sessionId, m_scope);
}

void RagQaView::follow()
{
    const std::shared_ptr<RagQaController> current = controller();
    // An expired weak pointer compares equal to null, so a controller that has been replaced is
    // always reconnected.
    if (m_followed.lock() == current)
        return;
    disconnect(m_stateConnection);
    m_followed = current;
    m_stateConnection = connect(current.get(), &ControllerBase::stateChanged, this, &RagQaView::render);
}

void RagQaView::setSession(const QString& sessionId, const QString& scope)
{
    // A change of scope alone keeps the connection and only re-renders: scope is part of Controls
    // and of m_emptyScope, so the placeholder and the empty state's texts are rebuilt.
    const bool newSession = sessionId != m_sessionId;
    m_scope = scope;
    if (newSession) {
        m_sessionId = sessionId;
        m_scrolledOnEnter = false;
        follow();
    }
    render();
}

void RagQaView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Laid out while hidden, the conversation is scrolled to its end once
    // it can be seen.
    scrollToEndOnEnter();
}

int RagQaView::shownMessageCount() const
{
    return m_model->rowCount();
}

QString RagQaView::renderedAnswer(int message) const
{
    // A negative index means the last row; otherwise the row is found by its key "rag-msg-N". An
    // unknown key gives an invalid index and, with a question row, an empty result.
    const int row = message < 0 ? m_model->rowCount() - 1 : static_cast<int>(m_model->rowIndexOfKey(
                                                                 QStringLiteral("rag-msg-%1").arg(message)));
    const QModelIndex index = listRowIndex(*m_model, row);
    if (!index.isValid() || index.data(QaMessageListModel::IsQuestionRole).toBool())
        return {};
    return m_list->messageDelegate()->shownAnswer(index);
}

void RagQaView::render()
{
    const RagQaState& state = controller()->state();
    const bool busy = state.sending || state.loading;
    const AppColorScheme& scheme = AppColorScheme::of();
    // A streaming answer publishes a state per item: the controls change
    // only when their inputs do.
    const Controls controls{state.thinkingEnabled, state.sending, busy, m_scope};
    // m_controls is empty before the first render, so the controls are always set once.
    if (!m_controls || *m_controls != controls) {
        const QColor thinkingColour = state.thinkingEnabled ? scheme.primary : AppDesignTokens::of().textSecondary;
        m_thinkingIcon->setPixmap(appSvgIconPixmap(AppSvgIcon::psychology, 16, thinkingColour, devicePixelRatioF()));
        setWindowTextColor(m_thinkingLabel, thinkingColour);
        m_thinkingSwitch->setChecked(state.thinkingEnabled);
        m_thinkingNote->setText(state.thinkingEnabled ? QStringLiteral("回答更深入，但更慢且消耗更多额度") : QString());
        m_input->setPlaceholderText(m_scope == QLatin1String("recent") ? QStringLiteral("向所有会议提问...")
                                                                       : QStringLiteral("向会议提问..."));
        // Disabled or hidden under the user's hands, the field, the send
        // button or an example would hand the focus down the window's chain,
        // where Space may press a button of another screen: the view holds
        // it until the field takes text again.
        const QWidget* focused = QApplication::focusWidget();
        if (busy && focused && (focused == m_input || focused == m_send || m_emptyState->isAncestorOf(focused)))
            setFocus(Qt::OtherFocusReason);
        m_input->setEnabled(!busy);
        m_send->setEnabled(!busy);
        // The field takes the focus back only if the view took it while busy, not when the user
        // moved elsewhere.
        if (!busy && hasFocus())
            m_input->setFocus(Qt::OtherFocusReason);
        setButtonBusy(m_send, m_sendRing, state.sending, QString());
        m_send->setIcon(state.sending ? QIcon() : appSvgIconSet(AppSvgIcon::send, 18, scheme.onPrimary));
        m_controls = controls;
    }

    if (state.loading) {
        m_messageStack->setCurrentIndex(1);
    } else if (state.messages.isEmpty()) {
        renderEmptyState();
        m_messageStack->setCurrentIndex(2);
    } else {
        m_messageStack->setCurrentIndex(0);
    }
    // The model is updated even while the spinner or the empty state is shown, so the list is
    // current when its page comes back.
    renderMessages(state);
}

void RagQaView::renderMessages(const RagQaState& state)
{
    // Another conversation (a session or an account changed) starts the
    // list over; the same one changes only the rows that differ, so a
    // streaming answer changes its own row once per turn.
    const std::shared_ptr<RagQaController> current = controller();
    // A controller not yet shown resets the pacing state and the model outright, then tries the
    // scroll to the end again.
    if (m_shown.lock() != current) {
        m_shown = current;
        m_messagesFrame.stop();
        m_streamScan = {};
        m_streamMessage = -1;
        m_model->resetMessages(state.messages, state.thinkingStage);
        m_sinceMessages.start();
        m_scrolledOnEnter = false;
        scrollToEndOnEnter();
        return;
    }
    // An answer growing as it streams publishes a state per item; its row
    // takes them once per frame.
    const qsizetype count = state.messages.size();
    // Only the last answer growing in place is deferred. Example: the list shows 120 characters of
    // a streaming answer and the state has 150, so a frame is scheduled. If the shown row is still
    // empty, the first text is shown at once.
    const bool growing = count > 0 && count == m_model->size() && state.messages.last().streaming
                         && m_model->at(count - 1).message.streaming
                         && !m_model->at(count - 1).message.content.isEmpty()
                         && state.messages.last().content.size() > m_model->at(count - 1).message.content.size();
    if (growing) {
        scheduleMessagesFrame();
        return;
    }
    // Anything else shows at once (a finished answer's remaining
    // paragraphs still a budget per frame).
    m_messagesFrame.stop();
    showMessages(state);
    scrollToEndOnEnter();
}

void RagQaView::scheduleMessagesFrame()
{
    if (m_messagesFrame.isActive())
        return;
    // With no hand-off yet the timer fires at once. Otherwise it waits what is left of the frame;
    // for example, 10 ms after the last hand-off it waits kAnswerFrameMs less 10, and never less
    // than 0.
    const qint64 since = m_sinceMessages.isValid() ? m_sinceMessages.elapsed() : kAnswerFrameMs;
    m_messagesFrame.start(static_cast<int>(std::max<qint64>(0, kAnswerFrameMs - since)));
}

void RagQaView::showMessages(const RagQaState& state)
{
    // A copy, so truncating the answer below leaves the controller's state untouched.
    QList<RagQaMessage> messages = state.messages;
    const int last = static_cast<int>(messages.size()) - 1;
    bool more = false;
    // An answer that streams here is read a paragraph budget per frame (at
    // least one paragraph) after a burst, also once it finished, rather
    // than all at once in one long frame; it keeps its cursor until its
    // whole text is shown. One that failed shows at once.
    if (last >= 0 && messages.at(last).role == RagQaRole::assistant && !messages.at(last).error
        && (messages.at(last).streaming || last == m_streamMessage)) {
        // Another message starts streaming here, so the paragraph cuts found for the previous one
        // no longer apply.
        if (last != m_streamMessage) {
            m_streamScan = {};
            m_streamMessage = last;
        }
        QString& content = messages[last].content;
        m_streamScan.advance(content);
        const qsizetype shown = last < m_model->size() ? m_model->at(last).message.content.size() : 0;
        // At most the budget is missing, so the whole text is shown in this step.
        if (content.size() - shown > kAnswerCharactersPerFrame) {
            // One budget per frame, however many states arrive in it.
            qsizetype end = shown;
            // Within the frame of the last step, end stays at shown: states arriving in between
            // add nothing to the list.
            if (!m_sincePacedStep.isValid() || m_sincePacedStep.elapsed() >= kAnswerFrameMs) {
                auto next = std::upper_bound(m_streamScan.cuts.cbegin(), m_streamScan.cuts.cend(), shown);
                // The first cut past shown, or the whole text if there is none, so each step shows
                // at least one paragraph. The loop then takes further cuts while they stay within
                // the budget of shown. For example, with cuts at 300, 900 and 1500, nothing shown
                // and a budget of 1000, end becomes 300, then 900, and stops before 1500.
                end = next != m_streamScan.cuts.cend() ? *next++ : content.size();
                while (next != m_streamScan.cuts.cend() && *next - shown <= kAnswerCharactersPerFrame)
                    end = *next++;
                m_sincePacedStep.start();
            }
            if (end < content.size()) {
                more = true;
                content.truncate(end);
                // The cut answer keeps streaming set, even when the controller has finished, so
                // its row keeps the cursor until the whole text is out.
                messages[last].streaming = true;
            }
        }
    }
    // Pacing ends only once nothing is held back and the last message no longer streams.
    if (!more && (last < 0 || !messages.at(last).streaming))
        m_streamMessage = -1;
    m_model->setMessages(messages, state.thinkingStage);
    m_sinceMessages.start();
    if (more)
        scheduleMessagesFrame();
}

void RagQaView::scrollToEndOnEnter()
{
    if (m_scrolledOnEnter)
        return;
    const RagQaState& state = controller()->state();
    // The flag is set only when the scroll really happens, so later calls from render or showEvent
    // retry until the view is visible, loaded and not empty.
    if (!isVisible() || state.loading || state.messages.isEmpty())
        return;
    m_scrolledOnEnter = true;
    // The list follows its end from here on, while the user stays near it.
    m_model->flush();
    m_list->scrollToBottom();
}

void RagQaView::renderEmptyState()
{
    // The empty state is rebuilt only on its first use or after a change of scope.
    if (m_emptyScope == m_scope && m_examples)
        return;
    m_emptyScope = m_scope;
    // The old layout is deleted before the new QVBoxLayout is made, because a widget that already
    // has a layout does not take another one.
    delete m_emptyState->layout();
    qDeleteAll(m_emptyState->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    const QColor secondary = AppDesignTokens::of().textSecondary;
    const EmptyTexts texts = emptyTextsOf(m_scope);
    auto* layout = new QVBoxLayout(m_emptyState);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    layout->addStretch();
    auto* icon = new QLabel(m_emptyState);
    icon->setPixmap(appSvgIconPixmap(AppSvgIcon::forum, 40, secondary, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(makePlainLabel(QStringLiteral("就会议内容提问"), m_emptyState,
                                     {.pixelSize = 16, .semiBold = true, .alignment = Qt::AlignCenter}));
    m_emptySubtitle =
        makePlainLabel(texts.subtitle, m_emptyState,
                       {.pixelSize = 13, .color = secondary, .alignment = Qt::AlignCenter, .wordWrap = true});
    layout->addWidget(m_emptySubtitle);
    m_examples = new QWidget(m_emptyState);
    auto* flow = new QaFlowLayout(m_examples, 8);
    flow->setCentered(true);
    for (const QString& suggestion : texts.suggestions) {
        auto* chip = new QPushButton(suggestion, m_examples);
        // Each chip's object name carries its suggestion, so every chip can be told apart.
        chip->setObjectName(QStringLiteral("rag-example-") + suggestion);
        setButtonVariant(chip, AppButtonVariant::outlined);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, suggestion] { sendText(suggestion); });
        flow->addWidget(chip);
    }
    layout->addWidget(m_examples);
    layout->addStretch();
}

void RagQaView::sendText(const QString& text)
{
    const RagQaState& state = controller()->state();
    if (state.sending || state.loading)
        return;
    if (text.trimmed().isEmpty())
        return;
    // The field is cleared before the send is spawned, so a chip's text also replaces whatever was
    // typed.
    m_input->clear();
    spawn(controller()->send(text));
}

void RagQaView::copyAnswer(int index)
{
    const RagQaState& state = controller()->state();
    // The index comes from the list's signal and is checked against the controller's current
    // messages, which may have changed since.
    if (index < 0 || index >= state.messages.size())
        return;
    const QString content = state.messages.at(index).content;
    // The guard checks that the view still exists before a snack bar is shown on it.
    const QPointer<RagQaView> self(this);
    try {
        QGuiApplication::clipboard()->setText(content);
    } catch (const std::exception& error) {
        cfError(QStringLiteral("rag_qa"), QStringLiteral("copyAnswer failed: ") + QString::fromUtf8(error.what()));
        if (self)
            AppSnackBar::error(this, QStringLiteral("复制失败，请重试"));
        return;
    }
    if (self)
        AppSnackBar::success(this, QStringLiteral("已复制到剪贴板"));
}

int RagQaView::bubbleWidth() const
{
    // 85 % of the window, narrower still inside a narrow panel.
    const double byWindow = kBubbleShare * window()->width();
    // The viewport less 32 pixels of margin. Example: a 1000-pixel window allows 850, a 600-pixel
    // viewport allows 568, so bubbles get 568.
    const double byList = m_list->viewport()->width() - 32;
    return std::max(120, static_cast<int>(std::min(byWindow, byList)));
}

void RagQaView::applyBubbleWidth()
{
    m_list->setMaximumBubbleWidth(bubbleWidth());
}

void RagQaView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyBubbleWidth();
}

bool RagQaView::eventFilter(QObject* watched, QEvent* event)
{
    // Laid out while hidden, the list gets its width only once shown, after
    // the view's own resize; the bubbles follow that width as well.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        applyBubbleWidth();
    // The event is never consumed here: the viewport still handles its resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace cf
