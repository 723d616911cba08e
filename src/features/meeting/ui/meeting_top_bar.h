#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace cf {

class AppNoticeStrip;
class ElapsedTimerText;
class MeetingStatusDot;

struct MeetingTopBarValues {
    bool isRecording = false;
    // The user's pause.
    bool isPaused = false;
    // Milliseconds since the epoch; none while unknown.
    std::optional<qint64> startedAtMs;
    // None during a user pause, whatever the meeting state carries.
    std::optional<QString> degradedText;
    // The page holds a running meeting: before that (behind the consent
    // dialogs of a start) there is no speech link to report.
    bool linkShown = false;

    friend bool operator==(const MeetingTopBarValues&, const MeetingTopBarValues&) = default;
};

// The 48 px bar over the transcript: the recording state with the elapsed
// time on the left, the speech-recognition link on the right, and under it
// the degraded bar while there is a degraded text.
class MeetingTopBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingTopBar)

public:
    MeetingTopBar(std::function<void()> onReconnect, std::function<void()> onEnd, QWidget* parent = nullptr);

    void setValues(const MeetingTopBarValues& values);
    const MeetingTopBarValues& values() const { return m_values; }

private:
    void render();

    MeetingTopBarValues m_values;
    QLabel* m_pausedIcon = nullptr;
    QLabel* m_pausedLabel = nullptr;
    MeetingStatusDot* m_recordingDot = nullptr;
    QLabel* m_recordingLabel = nullptr;
    QPointer<ElapsedTimerText> m_elapsed;
    QWidget* m_leftGroup = nullptr;
    MeetingStatusDot* m_asrDot = nullptr;
    QLabel* m_asrLabel = nullptr;
    AppNoticeStrip* m_degradedBar = nullptr;
};

// A small filled circle in one colour.
class MeetingStatusDot final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingStatusDot)

public:
    MeetingStatusDot(int diameter, QColor color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace cf
