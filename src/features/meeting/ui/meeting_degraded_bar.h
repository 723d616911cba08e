#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace cf {

// The strip under the top bar while speech recognition is degraded: the
// core's text, "立即重连" and "结束会议". Hidden while there is no text.
class MeetingDegradedBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingDegradedBar)

public:
    MeetingDegradedBar(std::function<void()> onReconnect, std::function<void()> onEnd, QWidget* parent = nullptr);

    void setText(const std::optional<QString>& text);

private:
    QLabel* m_text = nullptr;
    QPushButton* m_reconnect = nullptr;
    QPushButton* m_end = nullptr;
};

} // namespace cf
