#include "features/qa/ui/qa_page.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/config/config_service.h"
#include "core/config/settings.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/stats/stats.h"
#include "features/qa/logic/qa_topics.h"
#include "features/qa/logic/rag_qa_controller.h"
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

const QString kTag = QStringLiteral("qa");

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

enum TopicsView { topicsLoading, topicsFailed, topicsList };

} // namespace

QaPage::QaPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_panelAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("page-qa"));
    const QColor secondary = AppDesignTokens::of().textSecondary;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_topicsArea = new QWidget(this);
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
    connect(retry, &QPushButton::clicked, this, &QaPage::reloadTopics);
    failedLayout->addWidget(retry, 0, Qt::AlignHCenter);
    failedLayout->addStretch();
    m_topicsStack->addWidget(failed);
    m_panel = new QaTopicsPanel(container, nullptr, m_topicsStack);
    m_panel->setFixedWidth(kPanelWidth);
    connect(m_panel, &QaTopicsPanel::selectRequested, this, [this](const QString& id) { setActive(id); });
    connect(m_panel, &QaTopicsPanel::createRequested, this, [this] { spawn(createTopic()); });
    connect(m_panel, &QaTopicsPanel::deleted, this, &QaPage::onTopicDeleted);
    m_topicsStack->addWidget(m_panel);
    areaLayout->addWidget(m_topicsStack);
    row->addWidget(m_topicsArea);

    m_panelAnimation->setDuration(kPanelAnimationMs);
    m_panelAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_panelAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_topicsArea->setFixedWidth(value.toInt());
        m_topicsStack->setVisible(value.toInt() > 0);
    });

    m_right = new QWidget(this);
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
    connect(m_toggle, &QToolButton::clicked, this, [this] { spawn(toggleCollapsed(!m_panelCollapsed)); });
    headerLayout->addWidget(m_toggle);
    m_title = makePlainLabel(QString(), header, {.pixelSize = 15, .semiBold = true});
    m_title->setObjectName(QStringLiteral("qa-header-title"));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this);
    headerLayout->addWidget(m_title, 1);
    auto* add = new QToolButton(header);
    add->setObjectName(QStringLiteral("qa-header-new-topic"));
    add->setToolTip(QStringLiteral("新建对话"));
    add->setAutoRaise(true);
    add->setIcon(appSvgIconSet(AppSvgIcon::add, 18, secondary));
    connect(add, &QToolButton::clicked, this, [this] { spawn(createTopic()); });
    headerLayout->addWidget(add);
    column->addWidget(header);
    m_body = new QWidget(m_column);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    row->addWidget(m_right, 1);

    m_container.listen(qaTopicsProvider, this,
                       [this](const std::optional<AsyncValue<QList<ChatTopic>>>&, const AsyncValue<QList<ChatTopic>>&) {
                           onTopics();
                       });
    // Another account's conversations: the old controllers are gone.
    m_container.listen(ragQaConversationsProvider, this,
                       [this](const std::optional<std::shared_ptr<RagQaConversations>>&,
                              const std::shared_ptr<RagQaConversations>&) {
                           m_lastSending.clear();
                           if (m_activeTopicId)
                               followConversation(*m_activeTopicId);
                           render();
                       });
    render();
    spawn(loadCollapsed());
    ensureActiveAfterFrame();
}

QaPage::~QaPage() = default;

void QaPage::onTopics()
{
    render();
    const AsyncValue<QList<ChatTopic>> topics = m_container.read(qaTopicsProvider);
    if (!topics.isLoading() && topics.hasValue())
        ensureActiveAfterFrame();
}

void QaPage::followConversation(const QString& id)
{
    if (m_lastSending.contains(id))
        return;
    const std::shared_ptr<RagQaController> controller =
        m_container.read(ragQaConversationsProvider)->conversation(id, QStringLiteral("recent"));
    m_lastSending.insert(id, controller->state().sending);
    connect(controller.get(), &ControllerBase::stateChanged, this, [this, id] { onConversation(id); });
}

void QaPage::onConversation(const QString& id)
{
    const std::shared_ptr<RagQaController> controller = m_container.read(ragQaConversationsProvider)->find(id);
    if (!controller)
        return;
    const bool sending = controller->state().sending;
    const bool finished = m_lastSending.value(id) && !sending;
    m_lastSending.insert(id, sending);
    if (id == m_activeTopicId)
        m_panel->setSending(sending);
    // Titles, previews and the order follow the finished exchange.
    if (finished)
        reloadTopics();
}

bool QaPage::activeSending() const
{
    if (!m_activeTopicId)
        return false;
    const std::shared_ptr<RagQaController> controller =
        m_container.read(ragQaConversationsProvider)->find(*m_activeTopicId);
    return controller && controller->state().sending;
}

void QaPage::render()
{
    const AsyncValue<QList<ChatTopic>> topics = m_container.read(qaTopicsProvider);
    if (topics.hasValue()) {
        m_panel->setTopics(topics.value());
        m_topicsStack->setCurrentIndex(topicsList);
    } else if (topics.hasError()) {
        m_topicsStack->setCurrentIndex(topicsFailed);
    } else {
        m_topicsStack->setCurrentIndex(topicsLoading);
    }
    m_panel->setActiveTopicId(m_activeTopicId);
    if (m_activeTopicId)
        followConversation(*m_activeTopicId);
    m_panel->setSending(activeSending());

    QString title;
    if (topics.hasValue() && m_activeTopicId) {
        for (const ChatTopic& topic : topics.value()) {
            if (topic.id == *m_activeTopicId)
                title = topic.title;
        }
    }
    m_fullTitle = title;
    elideTitle();

    const QColor secondary = AppDesignTokens::of().textSecondary;
    m_toggle->setObjectName(m_panelCollapsed ? QStringLiteral("qa-expand-panel") : QStringLiteral("qa-collapse-panel"));
    m_toggle->setToolTip(m_panelCollapsed ? QStringLiteral("展开会话列表") : QStringLiteral("收起会话列表"));
    m_toggle->setIcon(
        appSvgIconSet(m_panelCollapsed ? AppSvgIcon::doubleArrowRight : AppSvgIcon::doubleArrowLeft, 18, secondary));

    if (m_activeTopicId) {
        if (!m_view) {
            m_view = new RagQaView(m_container, m_router, *m_activeTopicId, QStringLiteral("recent"), m_body);
            m_body->layout()->addWidget(m_view);
        } else {
            m_view->setSession(*m_activeTopicId, QStringLiteral("recent"));
        }
        m_view->show();
    } else if (m_view) {
        m_view->hide();
    }
}

void QaPage::setActive(const std::optional<QString>& id)
{
    if (id == m_activeTopicId)
        return;
    m_activeTopicId = id;
    render();
}

void QaPage::reloadTopics()
{
    m_container.invalidate(qaTopicsProvider);
}

void QaPage::ensureActiveAfterFrame()
{
    const QPointer<QaPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const AsyncValue<QList<ChatTopic>> topics = self->m_container.read(qaTopicsProvider);
        if (!topics.isLoading() && topics.hasValue())
            self->ensureActive(topics.value());
    });
}

void QaPage::ensureActive(const QList<ChatTopic>& topics)
{
    if (m_autoCreatingTopic)
        return;
    const auto has = [&topics](const QString& id) {
        return std::any_of(topics.begin(), topics.end(), [&id](const ChatTopic& topic) { return topic.id == id; });
    };
    if (m_activeTopicId && has(*m_activeTopicId))
        return;
    if (!topics.isEmpty()) {
        QList<QString> ids;
        for (const ChatTopic& topic : topics)
            ids.push_back(topic.id);
        // An answer still arriving keeps its topic on screen.
        const std::optional<QString> streaming = m_container.read(ragQaConversationsProvider)->sendingAmong(ids);
        setActive(streaming.value_or(topics.first().id));
        return;
    }
    spawn(autoCreateTopic());
}

QCoro::Task<void> QaPage::autoCreateTopic()
{
    const QPointer<QaPage> self(this);
    m_autoCreatingTopic = true;
    ProviderContainer& container = m_container;
    const Result<QString> created = co_await createQaTopic(container);
    if (const Fail* failure = created.failure()) {
        cfError(kTag, QStringLiteral("auto create topic failed: ") + thrownTextOf(*failure));
        if (self)
            AppSnackBar::show(self, QStringLiteral("新建对话失败，请重试"));
    } else if (self) {
        self->setActive(created.success()->value());
    }
    if (self)
        self->m_autoCreatingTopic = false;
}

QCoro::Task<void> QaPage::createTopic()
{
    const QPointer<QaPage> self(this);
    ProviderContainer& container = m_container;
    const Result<QString> created = co_await createQaTopic(container);
    if (const Fail* failure = created.failure()) {
        cfError(kTag, QStringLiteral("create topic failed: ") + thrownTextOf(*failure));
        if (self)
            AppSnackBar::show(self, QStringLiteral("新建对话失败，请重试"));
        co_return;
    }
    Stats::logCount(QStringLiteral("qa_session_managed"), {{QStringLiteral("action"), QStringLiteral("create")}});
    if (self)
        self->setActive(created.success()->value());
}

void QaPage::onTopicDeleted(const QString& id)
{
    if (m_activeTopicId == id)
        setActive(std::nullopt);
    m_lastSending.remove(id);
    m_container.read(ragQaConversationsProvider)->close(id);
}

QCoro::Task<void> QaPage::toggleCollapsed(bool collapsed)
{
    m_panelCollapsed = collapsed;
    applyPanelWidth(true);
    render();
    const std::shared_ptr<const ConfigService> config = m_container.read(configServiceProvider);
    const Result<void> written = co_await config->write(settings::qaTopicsPanelCollapsed, collapsed);
    if (const Fail* failure = written.failure())
        cfWarn(kTag, QStringLiteral("persist panel collapsed state failed: ") + errorText(failure->error()));
}

QCoro::Task<void> QaPage::loadCollapsed()
{
    const QPointer<QaPage> self(this);
    const std::shared_ptr<const ConfigService> config = m_container.read(configServiceProvider);
    const Result<bool> stored = co_await config->read(settings::qaTopicsPanelCollapsed);
    if (const Fail* failure = stored.failure()) {
        cfWarn(kTag, QStringLiteral("load panel collapsed state failed: ") + errorText(failure->error()));
        co_return;
    }
    if (self && stored.success()->value()) {
        self->m_panelCollapsed = true;
        self->applyPanelWidth(false);
        self->render();
    }
}

void QaPage::applyPanelWidth(bool animated)
{
    const int target = m_panelCollapsed ? 0 : kPanelWidth;
    m_panelAnimation->stop();
    if (!animated) {
        m_topicsArea->setFixedWidth(target);
        m_topicsStack->setVisible(target > 0);
        return;
    }
    m_topicsStack->setVisible(true);
    m_panelAnimation->setStartValue(m_topicsArea->width());
    m_panelAnimation->setEndValue(target);
    m_panelAnimation->start();
}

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
    m_title->setText(m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, std::max(0, m_title->width())));
    m_title->setToolTip(plainToolTipText(m_fullTitle));
}

void QaPage::layoutColumn()
{
    const int available = m_right->width();
    const int width = available > kColumnBreakpoint ? kColumnWidth : available;
    m_column->setGeometry((available - width) / 2, 0, width, m_right->height());
}

} // namespace cf
