#pragma once

#include <optional>

#include <QFont>
#include <QLabel>
#include <QTimer>

namespace cf {

// The running time since `startedAtMs` (milliseconds since the epoch) as
// "HH:MM:SS", refreshed as each second of it turns, and not while hidden.
// Without a style of its own it uses the monospaced timer font. A start in
// the future shows 00:00:00 until it is reached.
class ElapsedTimerText final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElapsedTimerText)

public:
    explicit ElapsedTimerText(qint64 startedAtMs, std::optional<QFont> style = std::nullopt, QWidget* parent = nullptr);

    // Takes effect at once.
    void setStartedAtMs(qint64 startedAtMs);
    qint64 startedAtMs() const { return m_startedAtMs; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    qint64 m_startedAtMs;
    QTimer m_timer;
    bool m_hidden = false;
};

} // namespace cf
