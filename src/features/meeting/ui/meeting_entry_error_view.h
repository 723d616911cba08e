#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;

namespace cf {

// A meeting page that could not open its meeting: the error and the way
// back to the meetings list.
class MeetingEntryErrorView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingEntryErrorView)

public:
    explicit MeetingEntryErrorView(std::function<void()> onBack, QWidget* parent = nullptr);

    void setErrorText(const QString& text);

private:
    QLabel* m_text = nullptr;
};

} // namespace cf
