#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/todos/logic/todo_page_host.h"

class QStackedWidget;

namespace cf {

class ProviderContainer;
class Router;
class TodoListModel;
class TodoPageController;
class TodoListView;

// "我的待办": the open action items of the account's notes, grouped by
// meeting, read-only; a group or an item opens its meeting's minutes.
// Renders its controller's view state and hosts its navigation.
class TodoPage final : public QWidget, private TodoPageHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodoPage)

public:
    TodoPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~TodoPage() override;

    TodoListModel* model() const { return m_model; }
    TodoListView* listView() const { return m_list; }

private:
    QWidget* buildHeader();
    void render();
    void showError(const QString& message);

    void go(const QString& location) override;

    QPointer<Router> m_router;
    std::unique_ptr<TodoPageController> m_controller;
    QStackedWidget* m_body = nullptr;
    QWidget* m_spinnerBody = nullptr;
    QWidget* m_errorBody = nullptr;
    QWidget* m_emptyBody = nullptr;
    TodoListModel* m_model = nullptr;
    TodoListView* m_list = nullptr;
};

} // namespace cf
