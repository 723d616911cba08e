#pragma once

#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace cf {

class ElapsedTimerText;

// The 8 px dot that pulses while a meeting records. It paints its own
// square, backdrop included, so a pulse step repaints nothing but the dot.
class PulsingDot final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PulsingDot)

public:
    explicit PulsingDot(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    // The opaque colour behind the dot.
    void setBackdrop(const QColor& color);
    QColor backdrop() const { return m_backdrop; }
    // 0 draws the dot whole; 1 at 85 % size and 40 % opacity.
    void setValue(qreal t);
    qreal value() const { return m_t; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QColor m_backdrop;
    qreal m_t = 0;
};

// The card of the meeting in progress in the sidebar: state text, elapsed
// time and the pulsing dot; a tap goes back to the meeting.
class RecIndicator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecIndicator)

public:
    struct Params {
        bool isMeetingPaused = false;
        bool recordingPersistFailed = false;
        std::optional<qint64> startedAtMs;
    };

    RecIndicator(Params params, std::function<void()> onTap, bool reduceMotion, QWidget* parent = nullptr);

    // Entering the warning state stops the pulse at full size; leaving it
    // starts it again (without the reduce-motion preference). A hidden
    // indicator (the window in the tray) holds its pulse until shown.
    void setParams(Params params);

    bool isWarning() const { return m_params.recordingPersistFailed || m_params.isMeetingPaused; }
    bool isPulsing() const { return m_pulse.isActive(); }
    // Time between two steps of the pulse.
    static int pulseStepMs();
    bool isHovered() const { return m_hovered; }
    QString text() const;
    PulsingDot* dot() const { return m_dot; }
    ElapsedTimerText* timer() const { return m_timer; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void startPulse();
    void stopPulse();
    void stepPulse();
    QColor tint() const;
    QColor cardFill() const;
    QColor dotBackdrop() const;

    Params m_params;
    std::function<void()> m_onTap;
    bool m_reduceMotion;
    bool m_hovered = false;
    bool m_hidden = false;
    qreal m_hoverLevel = 0;
    // The pulse steps at the few frames a second its slow change needs,
    // not at the animation clock's sixty.
    QTimer m_pulse;
    QElapsedTimer m_pulseClock;
    // Time into the pulse held while hidden.
    qint64 m_pulsePhaseMs = 0;
    bool m_pulseHeld = false;
    QVariantAnimation m_hoverAnimation;
    PulsingDot* m_dot;
    QLabel* m_label;
    QVBoxLayout* m_textColumn;
    ElapsedTimerText* m_timer = nullptr;
};

// The platform's reduce-motion preference; Qt on Linux reports none.
bool platformPrefersReducedMotion();

} // namespace cf
