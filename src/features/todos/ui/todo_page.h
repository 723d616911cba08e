#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedWidget;

namespace cf {

class ProviderContainer;
class Router;
class TodoListController;
class TodoListModel;
class TodoListView;

// "我的待办": the open action items of the account's notes, grouped by
// meeting, read-only; a group or an item opens its meeting's minutes.
// Renders the to-do list controller, which outlives the page: a later
// visit shows the last list at once and refreshes it behind it.
class TodoPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoPage)

public:
    TodoPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);

    TodoListModel* model() const { return m_model; }
    TodoListView* listView() const { return m_list; }

private:
    QWidget* buildHeader();
    std::shared_ptr<TodoListController> controller() const;
    void firstLoad();
    void reload();
    void render();
    void showError(std::exception_ptr error);
    void showGroups();
    void open(const QString& meetingId);

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    QStackedWidget* m_body = nullptr;
    QWidget* m_spinnerBody = nullptr;
    QWidget* m_errorBody = nullptr;
    QWidget* m_emptyBody = nullptr;
    TodoListModel* m_model = nullptr;
    TodoListView* m_list = nullptr;
};

} // namespace cf
