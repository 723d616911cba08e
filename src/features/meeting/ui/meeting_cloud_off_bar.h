#pragma once

#include <functional>

#include <QWidget>

namespace cf {

// The strip under the top bar of a meeting held with the cloud features
// off: live transcription does not run, and why, with "去设置" to the
// switch. Hidden for any other meeting.
class MeetingCloudOffBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingCloudOffBar)

public:
    MeetingCloudOffBar(std::function<void()> onOpenSettings, QWidget* parent = nullptr);
};

} // namespace cf
