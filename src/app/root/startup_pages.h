#pragma once

#include <chrono>
#include <exception>
#include <functional>

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace cf {

// Waiting for the core, the stored login and the onboarding flag. After
// the time-out it offers "重试", which starts the bootstrap again and the
// full time-out anew.
class SplashPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashPage)

public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    explicit SplashPage(std::function<void()> onRetry, std::chrono::milliseconds timeout = kDefaultTimeout,
                        QWidget* parent = nullptr);

    bool timedOut() const { return m_timedOut; }

private:
    void startTimer();
    void setTimedOut(bool timedOut);
    void retry();

    std::function<void()> m_onRetry;
    QTimer m_timer;
    bool m_timedOut = false;
    QProgressBar* m_progress;
    QLabel* m_timeoutText;
    QPushButton* m_retry;
};

// The text of a failed bootstrap: an ApiError's code and message on two
// lines, the text form of anything else.
QString bootstrapFailureText(std::exception_ptr error);

class BootstrapErrorPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BootstrapErrorPage)

public:
    BootstrapErrorPage(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent = nullptr);

    std::exception_ptr error() const { return m_error; }

private:
    std::exception_ptr m_error;
    std::function<void()> m_onRetry;
};

// Another instance holds the data: a progress indicator for one frame,
// then the process ends through `exit` with the reason "already_running".
class AlreadyRunningPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlreadyRunningPage)

public:
    explicit AlreadyRunningPage(std::function<void(const QString& reason)> exit, QWidget* parent = nullptr);
};

} // namespace cf
