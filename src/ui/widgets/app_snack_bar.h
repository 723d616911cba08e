#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/async/clock.h"
#include "ui/theme/elevated_surface.h"

class QPushButton;

namespace cf {

class AppSnackBarHost;

enum class AppSnackBarType { info, success, error };

struct AppSnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

// The floating message bar. Build it with AppSnackBar::build (or let show()
// do it) and hand it to a host, which shows one bar at a time.
class AppSnackBar final : public ElevatedSurface {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSnackBar)

public:
    // Queues a bar on the nearest host of `context` (a host installed on the
    // context or one of its ancestors, else the root host).
    static void show(QWidget* context, const QString& message, AppSnackBarType type = AppSnackBarType::info,
                     std::optional<AppSnackBarAction> action = std::nullopt,
                     std::optional<AppSnackBarAction> action2 = std::nullopt);
    static void success(QWidget* context, const QString& message,
                        std::optional<AppSnackBarAction> action = std::nullopt,
                        std::optional<AppSnackBarAction> action2 = std::nullopt);
    static void error(QWidget* context, const QString& message);

    // For callers that took the host before an await: a host that has gone
    // meanwhile drops the message with a warning.
    static void showOn(const QPointer<AppSnackBarHost>& messenger, const QString& message,
                       AppSnackBarType type = AppSnackBarType::info);
    static void successOn(const QPointer<AppSnackBarHost>& messenger, const QString& message);
    static void errorOn(const QPointer<AppSnackBarHost>& messenger, const QString& message);

    // The bar without showing it, for AppSnackBarHost::showSnackBar.
    static std::unique_ptr<AppSnackBar> build(QWidget* context, const QString& message,
                                              AppSnackBarType type = AppSnackBarType::info,
                                              std::optional<AppSnackBarAction> action = std::nullopt,
                                              std::optional<AppSnackBarAction> action2 = std::nullopt);

    AppSnackBarType type() const { return m_type; }
    QString message() const { return m_message; }
    // 3 s without an action, 5 s with one; a bar with an action is
    // persistent: it stays until its action is pressed or it is dismissed.
    int durationMs() const;
    bool isPersistent() const { return m_action.has_value(); }

    QPushButton* actionButton() const { return m_actionButton; }
    QPushButton* action2Button() const { return m_action2Button; }
    // Only on persistent bars, which no timeout closes.
    QPushButton* dismissButton() const { return m_dismissButton; }

    // A bar a newer one replaces instead of waiting behind it.
    bool isSameKindAs(const AppSnackBar& other) const;

    // The bar goes with `origin`: once it is destroyed the bar signals
    // originGone and its host drops it, waiting or on screen.
    void tieToOrigin(QObject* origin);

signals:
    void originGone();
    // The trailing action was pressed; the host hides the bar.
    void actionTriggered();
    void dismissRequested();

private:
    AppSnackBar(const QString& message, AppSnackBarType type, std::optional<AppSnackBarAction> action,
                std::optional<AppSnackBarAction> action2);

    QString m_message;
    AppSnackBarType m_type;
    std::optional<AppSnackBarAction> m_action;
    std::optional<AppSnackBarAction> m_action2;
    QPushButton* m_actionButton = nullptr;
    QPushButton* m_action2Button = nullptr;
    QPushButton* m_dismissButton = nullptr;
};

// Width of a floating bar in an area `areaWidth` wide: 48 less, at most 480.
int snackBarWidth(int areaWidth);

// While `control` (a row of buttons floating at the bottom of a page) is on
// screen under a bar's place, bars float above it instead of covering it.
void keepSnackBarsAbove(QWidget* control);

// A process-wide handle on one host (the root host): no current host before
// one is installed with it or after that host has gone.
class AppSnackBarHostKey final {
public:
    AppSnackBarHost* currentState() const { return m_host.data(); }

private:
    friend class AppSnackBarHost;
    QPointer<AppSnackBarHost> m_host;
};

// The key of the root host, which shows bars above all pages; code without
// a widget of its own reaches the host through it.
AppSnackBarHostKey& rootMessengerKey();

// Shows snack bars floating at the bottom of `area`, one at a time, in the
// order they were queued. Lives as a child of the area.
class AppSnackBarHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSnackBarHost)

public:
    // With a key, the key names this host while it lives. The bars' timeouts
    // run on `clock`, the event loop's unless a test hands in a fake clock.
    explicit AppSnackBarHost(QWidget* area, AppSnackBarHostKey* key = nullptr,
                             std::unique_ptr<Clock> clock = nullptr);
    ~AppSnackBarHost() override;

    // The host installed on `context` or its nearest ancestor, else the
    // root host; null when there is none.
    static AppSnackBarHost* of(QWidget* context);

    QWidget* area() const { return m_area; }

    // Queues the bar; it is shown once the bars before it have closed. A
    // bar of the same kind already waiting or on screen gives way to it.
    void showSnackBar(std::unique_ptr<AppSnackBar> bar);
    // Closes the bar on screen (the next one follows).
    void hideCurrentSnackBar();
    // Closes the bar on screen and drops the queue.
    void clearSnackBars();

    AppSnackBar* currentSnackBar() const { return m_current; }
    std::size_t queuedCount() const { return m_queue.size(); }

    // Places the bar on screen again, for a control it keeps clear of that
    // came, went or moved.
    void updatePlacement() { placeCurrent(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNext();
    void startTimeout(std::chrono::milliseconds delay);
    void placeCurrent();
    void drop(const AppSnackBar* bar);

    QWidget* m_area;
    QPointer<AppSnackBar> m_current;
    std::deque<std::unique_ptr<AppSnackBar>> m_queue;
    std::unique_ptr<Clock> m_clock;
    // Moves on whenever a timeout is started or called off, so that only the
    // latest one started closes a bar.
    std::uint64_t m_timeoutGeneration = 0;
};

} // namespace cf
