#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;

namespace cf {

// While a meeting starts or resumes: a spinner, the step under way and "取消".
class MeetingStartingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingStartingView)

public:
    explicit MeetingStartingView(std::function<void()> onCancel, QWidget* parent = nullptr);

    void setStatusText(const QString& text);

private:
    QLabel* m_status = nullptr;
};

} // namespace cf
