#pragma once

#include <functional>

#include <QString>
#include <QWidget>

namespace cf {

// A failed load: an error icon, the message (plain text) and a "重试"
// button that is always shown.
class AppErrorView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppErrorView)

public:
    AppErrorView(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);

private:
    std::function<void()> m_onRetry;
};

} // namespace cf
