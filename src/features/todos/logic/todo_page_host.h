#pragma once

#include <QString>

namespace cf {

// What the to-do page's logic needs of the screen that shows it: going to
// another location (a meeting's minutes, the meeting preparation). The
// page implements it; tests use a fake.
class TodoPageHost {
public:
    virtual ~TodoPageHost() = default;

    // Replaces the page with `location`.
    virtual void go(const QString& location) = 0;

protected:
    TodoPageHost() = default;
    TodoPageHost(const TodoPageHost&) = default;
    TodoPageHost& operator=(const TodoPageHost&) = default;
};

} // namespace cf
