/*
 * Builds the "/qa" page and keeps it in step with its controller. The constructor builds the left
 * side: a fixed-width wrapper around a stack of three pages (a spinner, a failure notice with a
 * retry button, and the topics panel). It also builds the right side, where a header and body
 * column is placed by hand. The controller is composed with this page as its host, so its errors
 * reach showError. Every stateChanged runs render(), which chooses the stack page, feeds the
 * panel, re-elides the title, moves the panel width and shows the conversation view. A resize
 * filter re-centres the column and re-elides the title.
 */
#include "features/qa/ui/qa_page.h"

#include <algorithm>
#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/qa/logic/qa_page_controller.h"
#include "features/qa/logic/qa_topics.h"
#include "features/qa/ui/qa_topics_panel.h"
#include "features/qa/ui/rag_qa_view.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_spinner.h"

namespace cf {

namespace {

// The values are the stack's page indices and match the order the constructor adds the pages:
// loading, failed, list. Reordering those addWidget calls without changing this enum would show
// the wrong page in render.
enum TopicsView { topicsLoading, topicsFailed, topicsList };

} // namespace

// m_controller is built before any widget, so the lambdas connected below can use it. opened() is
// called only after the first render, so the initial state is on screen before loading starts.
QaPage::QaPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_controller(composeQaPageController(container, *this))
    , m_panelAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("page-qa"));
    const QColor secondary = AppDesignTokens::of().textSecondary;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_topicsArea = new QWidget(this);
    // The area starts at full width, matching m_shownCollapsed's default of false. A collapsed
    // state seen by render later snaps it to 0.
    m_topicsArea->setFixedWidth(kPanelWidth);
    auto* areaLayout = new QVBoxLayout(m_topicsArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_topicsStack = new QStackedWidget(m_topicsArea);
    // The panel keeps its width while the area around it narrows.
    m_topicsStack->setMinimumWidth(0);
    auto* loading = new QWidget(m_topicsStack);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new AppSpinner(loading);
    spinner->setObjectName(QStringLiteral("qa-topics-loading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_topicsStack->addWidget(loading);
    auto* failed = new QWidget(m_topicsStack);
    auto* failedLayout = new QVBoxLayout(failed);
    failedLayout->addStretch();
    failedLayout->addWidget(makePlainLabel(QStringLiteral("会话列表加载失败"), failed,
                                           {.pixelSize = 13, .color = secondary, .alignment = Qt::AlignCenter}));
    auto* retry = new QPushButton(QStringLiteral("重试"), failed);
    retry->setObjectName(QStringLiteral("qa-topics-retry"));
    setButtonVariant(retry, AppButtonVariant::text);
    connect(retry, &QPushButton::clicked, this, [this] { m_controller->reloadTopics(); });
    failedLayout->addWidget(retry, 0, Qt::AlignHCenter);
    failedLayout->addStretch();
    m_topicsStack->addWidget(failed);
    // The panel has its own topics controller, composed from the same container. Its fixed width
    // means the shrinking wrapper clips it instead of squeezing its layout.
    m_panel = new QaTopicsPanel(composeQaTopicsController(container), m_topicsStack);
    m_panel->setFixedWidth(kPanelWidth);
    connect(m_panel, &QaTopicsPanel::selectRequested, m_controller.get(),
            [this](const QString& id) { m_controller->select(id); });
    // createTopic yields a coroutine task; spawn starts it without waiting, so the click handler
    // returns at once.
    connect(m_panel, &QaTopicsPanel::createRequested, m_controller.get(), [this] { spawn(m_controller->createTopic()); });
    connect(m_panel, &QaTopicsPanel::deleted, m_controller.get(), &QaPageController::topicDeleted);
    m_topicsStack->addWidget(m_panel);
    areaLayout->addWidget(m_topicsStack);
    row->addWidget(m_topicsArea);

    m_panelAnimation->setDuration(kPanelAnimationMs);
    m_panelAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step writes the wrapper's width. The stack hides only at exactly 0, so a
    // collapse from 264 keeps the panel visible while it slides and hides it on the last step.
    connect(m_panelAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_topicsArea->setFixedWidth(value.toInt());
        m_topicsStack->setVisible(value.toInt() > 0);
    });

    m_right = new QWidget(this);
    // m_column is not in any layout; layoutColumn sizes and centres it by hand, and this filter
    // calls it on every resize of m_right.
    m_right->installEventFilter(this);
    m_column = new QWidget(m_right);
    m_column->setObjectName(QStringLiteral("qa-conversation-column"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(m_column);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    headerLayout->setSpacing(8);
    m_toggle = new QToolButton(header);
    m_toggle->setAutoRaise(true);
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        // Marks the next collapsed-state change as coming from the toggle, so render slides the
        // panel instead of snapping it.
        m_slidePanel = true;
        spawn(m_controller->setPanelCollapsed(!m_controller->state().panelCollapsed));
    });
    headerLayout->addWidget(m_toggle);
    m_title = makePlainLabel(QString(), header, {.pixelSize = 15, .semiBold = true});
    m_title->setObjectName(QStringLiteral("qa-header-title"));
    // An Ignored horizontal policy lets the label shrink below its text width. The resize filter
    // then re-elides the full title to fit.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this);
    headerLayout->addWidget(m_title, 1);
    auto* add = new QToolButton(header);
    add->setObjectName(QStringLiteral("qa-header-new-topic"));
    add->setToolTip(QStringLiteral("新建对话"));
    add->setAutoRaise(true);
    add->setIcon(appSvgIconSet(AppSvgIcon::add, 18, secondary));
    connect(add, &QToolButton::clicked, this, [this] { spawn(m_controller->createTopic()); });
    headerLayout->addWidget(add);
    column->addWidget(header);
    m_body = new QWidget(m_column);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    row->addWidget(m_right, 1);

    // Rendering is a full resync from state on every change, so render must tolerate being called
    // repeatedly with the same state.
    connect(m_controller.get(), &ControllerBase::stateChanged, this, &QaPage::render);
    render();
    m_controller->opened();
}

QaPage::~QaPage() = default;

std::optional<QString> QaPage::activeTopicId() const
{
    return m_controller->state().activeTopicId;
}

bool QaPage::isPanelCollapsed() const
{
    return m_controller->state().panelCollapsed;
}

void QaPage::render()
{
    const QaPageViewState& state = m_controller->state();
    switch (state.topics) {
    case QaPageViewState::Topics::list:
        m_panel->setTopics(state.topicList);
        m_topicsStack->setCurrentIndex(topicsList);
        break;
    case QaPageViewState::Topics::failed:
        m_topicsStack->setCurrentIndex(topicsFailed);
        break;
    case QaPageViewState::Topics::loading:
        m_topicsStack->setCurrentIndex(topicsLoading);
        break;
    }
    // The panel compares the active id itself and skips a resync when it is unchanged.
    m_panel->setActiveTopicId(state.activeTopicId);
    m_panel->setSending(state.activeSending);

    // The full title is kept apart from the label text so that each resize elides from the whole
    // title, not from an already cut one.
    m_fullTitle = state.activeTitle;
    elideTitle();

    // The width moves only when the collapsed state changes, so repeated renders never restart a
    // slide. std::exchange consumes the toggle's flag: only a change that follows a toggle click
    // animates, and any other change snaps.
    if (state.panelCollapsed != m_shownCollapsed) {
        m_shownCollapsed = state.panelCollapsed;
        applyPanelWidth(std::exchange(m_slidePanel, false));
    }
    const QColor secondary = AppDesignTokens::of().textSecondary;
    const bool collapsed = state.panelCollapsed;
    // The name, tooltip and icon always describe what the next click does, since the click flips
    // the current state.
    m_toggle->setObjectName(collapsed ? QStringLiteral("qa-expand-panel") : QStringLiteral("qa-collapse-panel"));
    m_toggle->setToolTip(collapsed ? QStringLiteral("展开会话列表") : QStringLiteral("收起会话列表"));
    m_toggle->setIcon(appSvgIconSet(collapsed ? AppSvgIcon::doubleArrowRight : AppSvgIcon::doubleArrowLeft, 18, secondary));

    // The conversation view is created on the first active topic and reused afterwards through
    // setSession. With no active topic it is hidden, not deleted.
    if (state.activeTopicId) {
        if (!m_view) {
            m_view = new RagQaView(composeRagQaConversationsSource(m_container), composeProxyConfigSource(m_container),
                                   m_router, *state.activeTopicId, QStringLiteral("recent"), m_body);
            m_body->layout()->addWidget(m_view);
        } else {
            m_view->setSession(*state.activeTopicId, QStringLiteral("recent"));
        }
        m_view->show();
    } else if (m_view) {
        m_view->hide();
    }
}

void QaPage::showError(const QString& message)
{
    AppSnackBar::show(this, message);
}

// Stopping first lets a reversal mid-slide start from where the width is. For example, a collapse
// halted at 130 then slides 130→264 over the full kPanelAnimationMs.
void QaPage::applyPanelWidth(bool animated)
{
    const int target = m_shownCollapsed ? 0 : kPanelWidth;
    m_panelAnimation->stop();
    if (!animated) {
        m_topicsArea->setFixedWidth(target);
        m_topicsStack->setVisible(target > 0);
        return;
    }
    // The stack is shown before an expand starts from 0, so the panel appears as it widens rather
    // than after.
    m_topicsStack->setVisible(true);
    m_panelAnimation->setStartValue(m_topicsArea->width());
    m_panelAnimation->setEndValue(target);
    m_panelAnimation->start();
}

// The filter only reacts to events and never consumes them; every event still goes on to the base
// class.
bool QaPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_right && event->type() == QEvent::Resize)
        layoutColumn();
    if (watched == m_title && event->type() == QEvent::Resize)
        elideTitle();
    return QWidget::eventFilter(watched, event);
}

void QaPage::elideTitle()
{
    // Elision always starts from m_fullTitle; max(0, …) keeps the width non-negative before the
    // label is laid out.
    m_title->setText(m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, std::max(0, m_title->width())));
    m_title->setToolTip(plainToolTipText(m_fullTitle));
}

void QaPage::layoutColumn()
{
    const int available = m_right->width();
    // Above the breakpoint the column is fixed at kColumnWidth and centred; at or below it, the
    // column fills the area. At 1200 wide the column is 860 at x=170; at 1000 it is 1000 at x=0.
    const int width = available > kColumnBreakpoint ? kColumnWidth : available;
    m_column->setGeometry((available - width) / 2, 0, width, m_right->height());
}

} // namespace cf
