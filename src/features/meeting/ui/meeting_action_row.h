#pragma once

#include <functional>

#include <QWidget>

class QPushButton;

namespace cf {

struct MeetingActionRowValues {
    bool isRecording = false;
    bool isMeetingPaused = false;
    bool isMicMuted = false;

    friend bool operator==(const MeetingActionRowValues&, const MeetingActionRowValues&) = default;
};

struct MeetingActionRowActions {
    std::function<void()> toggleMic;
    std::function<void()> pause;
    std::function<void()> end;
};

// The floating buttons of a shown meeting: microphone and pause while it
// records, and always the end button.
class MeetingActionRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingActionRow)

public:
    explicit MeetingActionRow(MeetingActionRowActions actions, QWidget* parent = nullptr);

    void setValues(const MeetingActionRowValues& values);

private:
    void render();

    MeetingActionRowValues m_values;
    QPushButton* m_mic = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_end = nullptr;
};

} // namespace cf
