#pragma once

#include <QString>

namespace cf {

// What the Q&A page's logic needs of the screen that shows it. The page
// implements it; tests use a fake. Called on the UI thread while the page
// lives.
class QaPageHost {
public:
    virtual ~QaPageHost() = default;

    // A short plain notice over the page ("新建对话失败，请重试").
    virtual void showError(const QString& message) = 0;

protected:
    QaPageHost() = default;
    QaPageHost(const QaPageHost&) = default;
    QaPageHost& operator=(const QaPageHost&) = default;
};

} // namespace cf
