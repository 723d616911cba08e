#pragma once

#include <functional>

#include <QObject>

class QEvent;

namespace cf::bench {

// Watches the application's paint events and ends the process once a top-
// level window paints with `ready()` true. It prints, in ms since the
// process start: the first paint event of any window ("first-paint-ms"),
// the first paint event with ready() true ("ready-paint-ms") and the end
// of that frame, once the event loop turns after it ("ready-frame-ms"),
// with the resident memory then ("ready-rss-mb").
// Without a ready frame within `timeoutMs` it prints "timeout" and exits 1.
class FirstPaintProbe final : public QObject {
public:
    explicit FirstPaintProbe(std::function<bool()> ready, int timeoutMs = 30000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> m_ready;
    double m_firstPaintMs = -1;
    bool m_done = false;
};

// True when a visible widget named `key` sits in a visible window.
bool shownByKey(const char* key);

} // namespace cf::bench
