#include "features/todos/ui/todo_page.h"

#include <exception>
#include <utility>

#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/routing/route_paths.h"
#include "core/stats/stats.h"
#include "features/todos/logic/todo_list_controller.h"
#include "features/todos/ui/todo_cards.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_empty_state.h"
#include "ui/widgets/app_error_view.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_refresh_button.h"
#include "ui/widgets/app_scroll_area.h"
#include "ui/widgets/app_spinner.h"

namespace cf {

namespace {

constexpr int kMaxListWidth = 820;

} // namespace

TodoPage::TodoPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("page-todos"));
    Stats::log(QStringLiteral("todo_list_viewed"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_body = new QStackedWidget(this);
    m_spinnerBody = makeCentredColumn(m_body, {new AppSpinner(nullptr)});
    m_spinnerBody->setObjectName(QStringLiteral("todos-loading"));
    m_body->addWidget(m_spinnerBody);

    QScrollArea* scroll = makeVerticalScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("todos-list"));
    m_listBody = scroll;
    auto* holder = new QWidget;
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(24, 8, 24, 24);
    m_listContent = new QWidget(holder);
    m_listContent->setMaximumWidth(kMaxListWidth);
    new QVBoxLayout(m_listContent);
    centring->addWidget(m_listContent, 1, Qt::AlignTop);
    scroll->setWidget(holder);
    m_body->addWidget(m_listBody);
    column->addWidget(m_body, 1);

    m_container.listen(todoListProvider, this,
                       [this](const std::optional<AsyncValue<QList<TodoGroup>>>&, const AsyncValue<QList<TodoGroup>>&) {
                           render();
                       });
    render();
    QTimer::singleShot(0, this, &TodoPage::firstLoad);
}

QWidget* TodoPage::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("todos-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(32, 20, 32, 12);
    QLabel* title = makePlainLabel(QStringLiteral("我的待办"), header, {.font = appFont(AppTextStyle::pageTitle)});
    title->setObjectName(QStringLiteral("todos-title"));
    row->addWidget(title);
    row->addStretch(1);
    // The same reload as the meetings page: the full load with its spinner.
    QPushButton* refresh = makeAppRefreshButton(QStringLiteral("todos-refresh-btn"), header);
    connect(refresh, &QPushButton::clicked, this, &TodoPage::reload);
    row->addWidget(refresh);
    return header;
}

std::shared_ptr<TodoListController> TodoPage::controller() const
{
    return m_container.controller(todoListProvider);
}

void TodoPage::firstLoad()
{
    const std::shared_ptr<TodoListController> controller = this->controller();
    if (TodoListController::holdsData(controller->state()) && !controller->lastLoadFailed())
        spawn(controller->loadSilent());
    else
        spawn(controller->load());
}

void TodoPage::reload()
{
    spawn(controller()->load());
}

void TodoPage::render()
{
    const AsyncValue<QList<TodoGroup>> state = m_container.read(todoListProvider);
    if (state.isLoading()) {
        m_body->setCurrentWidget(m_spinnerBody);
        return;
    }
    if (state.hasError()) {
        showError(state.error());
        return;
    }
    if (state.value().isEmpty()) {
        if (!m_emptyBody) {
            m_emptyBody = new AppEmptyState(
                {.icon = AppIcon::checkCircle,
                 .title = QStringLiteral("暂无待办"),
                 .subtitle = QStringLiteral("会议纪要中的待办事项会自动汇总到这里"),
                 .actionLabel = QStringLiteral("开始会议"),
                 .onAction = [this] {
                     if (m_router)
                         m_router->go(QString::fromLatin1(kPreMeetingRoute));
                 }},
                m_body);
            m_emptyBody->setObjectName(QStringLiteral("todos-empty"));
            m_body->addWidget(m_emptyBody);
        }
        m_body->setCurrentWidget(m_emptyBody);
        return;
    }
    showGroups();
}

void TodoPage::showError(std::exception_ptr error)
{
    QString message = QStringLiteral("加载失败，请重试");
    try {
        std::rethrow_exception(error);
    } catch (const CfException& failure) {
        message = failure.userMessage();
    } catch (const std::exception& failure) {
        cfError(QStringLiteral("todos"), QStringLiteral("list load error: ") + QString::fromUtf8(failure.what()));
    } catch (...) {
        cfError(QStringLiteral("todos"), QStringLiteral("list load error: unknown"));
    }
    if (m_errorBody) {
        m_body->removeWidget(m_errorBody);
        m_errorBody->deleteLater();
    }
    m_errorBody = new AppErrorView(message, [this] { reload(); }, m_body);
    m_errorBody->setObjectName(QStringLiteral("todos-error"));
    m_body->addWidget(m_errorBody);
    m_body->setCurrentWidget(m_errorBody);
}

void TodoPage::showGroups()
{
    const AsyncValue<QList<TodoGroup>> state = m_container.read(todoListProvider);
    // A new list replaces the cards as a whole; a fresh layout drops the old.
    for (QWidget* child : m_listContent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    delete m_listContent->layout();
    auto* column = new QVBoxLayout(m_listContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const TodoGroup& group : state.value()) {
        const QString meetingId = group.meetingId;
        column->addSpacing(8);
        column->addWidget(new TodoGroupHeader(group, [this, meetingId] { open(meetingId); }, m_listContent));
        for (qsizetype i = 0; i < group.items.size(); ++i)
            column->addWidget(
                new TodoCard(group.items.at(i), i, [this, meetingId] { open(meetingId); }, m_listContent));
    }
    column->addStretch(1);
    m_body->setCurrentWidget(m_listBody);
}

void TodoPage::open(const QString& meetingId)
{
    const std::optional<QString> location = todoMeetingLocation(meetingId);
    if (!location) {
        cfWarn(QStringLiteral("todos"), QStringLiteral("refused to open a meeting with an unusable id"));
        return;
    }
    if (m_router)
        m_router->go(*location);
}

} // namespace cf
