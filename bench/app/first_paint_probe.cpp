#include "first_paint_probe.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "process_probe.h"

namespace cf::bench {

FirstPaintProbe::FirstPaintProbe(std::function<bool()> ready, int timeoutMs)
    : m_ready(std::move(ready))
{
    QTimer::singleShot(timeoutMs, this, [] {
        std::printf("timeout\n");
        std::fflush(stdout);
        std::_Exit(1);
    });
}

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (m_done || event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    const auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    const double now = msSinceProcessStart();
    if (m_firstPaintMs < 0)
        m_firstPaintMs = now;
    if (m_ready && !m_ready())
        return false;
    m_done = true;
    std::printf("first-paint-ms %.2f\nready-paint-ms %.2f\n", m_firstPaintMs, now);
    // Runs once the frame this paint belongs to is drawn and flushed.
    QTimer::singleShot(0, [] {
        // Stamp before reading the memory: the order of a call's arguments
        // is the compiler's, and the read would count as start-up time.
        const double frameMs = msSinceProcessStart();
        const double rssMb = readMemory().rssMb;
        std::printf("ready-frame-ms %.2f\nready-rss-mb %.1f\n", frameMs, rssMb);
        std::fflush(stdout);
        std::_Exit(0);
    });
    return false;
}

bool shownByKey(const char* key)
{
    const QString name = QString::fromLatin1(key);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (const QWidget* child : top->findChildren<QWidget*>(name)) {
            if (child->isVisible())
                return true;
        }
    }
    return false;
}

} // namespace cf::bench
