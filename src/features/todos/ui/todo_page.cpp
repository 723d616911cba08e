#include "features/todos/ui/todo_page.h"

#include <exception>
#include <utility>

#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/routing/route_paths.h"
#include "core/stats/stats.h"
#include "features/todos/logic/todo_list_controller.h"
#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/todo_list_view.h"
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
#include "ui/widgets/app_spinner.h"

namespace cf {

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

    // The rows paint in a centred column of their own; the view spans the
    // page so its scroll bar sits at the window's edge.
    m_model = new TodoListModel(this);
    m_list = new TodoListView(m_model, m_body);
    m_list->setObjectName(QStringLiteral("todos-list"));
    connect(m_list, &TodoListView::openRequested, this, &TodoPage::open);
    // Pulled down past its top, the list runs the full load.
    connect(m_list, &TodoListView::refreshRequested, this, &TodoPage::reload);
    m_body->addWidget(m_list);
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
    // Beside the pull, the same reload as the meetings page: the full load
    // with its spinner.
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
    // Rows that stay keep their place: only what differs is announced.
    m_model->setGroups(m_container.read(todoListProvider).value());
    m_body->setCurrentWidget(m_list);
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
