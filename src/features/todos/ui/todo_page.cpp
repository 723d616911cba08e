#include "features/todos/ui/todo_page.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/stats/stats.h"
#include "features/todos/logic/todo_list_controller.h"
#include "features/todos/logic/todo_list_model.h"
#include "features/todos/logic/todo_page_controller.h"
#include "features/todos/ui/todo_list_view.h"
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
    , m_router(router)
    , m_controller(composeTodoPageController(container, static_cast<TodoPageHost&>(*this)))
{
    setObjectName(QStringLiteral("page-todos"));
    Stats::log(QStringLiteral("todo_list_viewed"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_body = new QStackedWidget(this);
    // Added first, the spinner is the stack's current widget until render() picks another.
    m_spinnerBody = makeCentredColumn(m_body, {new AppSpinner(nullptr)});
    m_spinnerBody->setObjectName(QStringLiteral("todos-loading"));
    m_body->addWidget(m_spinnerBody);

    // The rows paint in a centred column of their own; the view spans the
    // page so its scroll bar sits at the window's edge.
    m_model = new TodoListModel(this);
    m_list = new TodoListView(m_model, m_body);
    m_list->setObjectName(QStringLiteral("todos-list"));
    connect(m_list, &TodoListView::openRequested, m_controller.get(), &TodoPageController::openMeeting);
    // Pulled down past its top, the list runs the full load.
    connect(m_list, &TodoListView::refreshRequested, m_controller.get(), &TodoPageController::reload);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    connect(m_controller.get(), &ControllerBase::stateChanged, this, &TodoPage::render);
    // The first render makes the body match the initial state before the page is shown.
    render();
    // A zero-delay single shot with the controller as context runs opened() once the event loop
    // regains control, and drops the call if the controller is destroyed first.
    QTimer::singleShot(0, m_controller.get(), &TodoPageController::opened);
}

TodoPage::~TodoPage() = default;

QWidget* TodoPage::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("todos-header"));
    auto* row = new QHBoxLayout(header);
    // Header margins match the 32-pixel page inset on the sides, with less space below than above.
    row->setContentsMargins(32, 20, 32, 12);
    QLabel* title = makePlainLabel(QStringLiteral("我的待办"), header, {.font = appFont(AppTextStyle::pageTitle)});
    title->setObjectName(QStringLiteral("todos-title"));
    row->addWidget(title);
    row->addStretch(1);
    // Beside the pull, the same reload as the meetings page: the full load
    // with its spinner.
    QPushButton* refresh = makeAppRefreshButton(QStringLiteral("todos-refresh-btn"), header);
    connect(refresh, &QPushButton::clicked, m_controller.get(), &TodoPageController::reload);
    row->addWidget(refresh);
    return header;
}

void TodoPage::render()
{
    const TodoPageViewState& state = m_controller->state();
    switch (state.body) {
    case TodoPageViewState::Body::loading:
        m_body->setCurrentWidget(m_spinnerBody);
        return;
    case TodoPageViewState::Body::error:
        showError(state.errorText);
        return;
    case TodoPageViewState::Body::empty:
        // The empty state is built on first use and reused afterwards; its action asks the
        // controller to start a meeting.
        if (!m_emptyBody) {
            m_emptyBody = new AppEmptyState({.icon = AppIcon::checkCircle,
                                             .title = QStringLiteral("暂无待办"),
                                             .subtitle = QStringLiteral("会议纪要中的待办事项会自动汇总到这里"),
                                             .actionLabel = QStringLiteral("开始会议"),
                                             .onAction = [this] { m_controller->startMeeting(); }},
                                            m_body);
            m_emptyBody->setObjectName(QStringLiteral("todos-empty"));
            m_body->addWidget(m_emptyBody);
        }
        m_body->setCurrentWidget(m_emptyBody);
        return;
    case TodoPageViewState::Body::list:
        // Rows that stay keep their place: only what differs is announced.
        m_model->setGroups(state.groups);
        m_body->setCurrentWidget(m_list);
        return;
    }
}

void TodoPage::showError(const QString& message)
{
    // Each error gets a fresh view rather than an updated one. The old view is removed from the
    // stack and deleted later, so a view whose retry callback led here is not destroyed while that
    // callback runs.
    if (m_errorBody) {
        m_body->removeWidget(m_errorBody);
        m_errorBody->deleteLater();
    }
    m_errorBody = new AppErrorView(message, [this] { m_controller->reload(); }, m_body);
    m_errorBody->setObjectName(QStringLiteral("todos-error"));
    m_body->addWidget(m_errorBody);
    m_body->setCurrentWidget(m_errorBody);
}

void TodoPage::go(const QString& location)
{
    // m_router is a QPointer, so it reads null once the router is destroyed, and the navigation is
    // then dropped.
    if (m_router)
        m_router->go(location);
}

} // namespace cf
