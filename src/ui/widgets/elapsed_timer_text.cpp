#include "ui/widgets/elapsed_timer_text.h"

#include <QDateTime>

#include "core/format/elapsed_format.h"
#include "ui/theme/app_fonts.h"

namespace cf {

ElapsedTimerText::ElapsedTimerText(qint64 startedAtMs, std::optional<QFont> style, QWidget* parent)
    : QLabel(parent)
    , m_startedAtMs(startedAtMs)
    , m_timer(this)
{
    setTextFormat(Qt::PlainText);
    setFont(style.value_or(appMonoFont(13, QFont::Medium)));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ElapsedTimerText::refresh);
    refresh();
}

void ElapsedTimerText::setStartedAtMs(qint64 startedAtMs)
{
    m_startedAtMs = startedAtMs;
    refresh();
}

void ElapsedTimerText::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    m_hidden = false;
    refresh();
}

void ElapsedTimerText::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    m_hidden = true;
    m_timer.stop();
}

void ElapsedTimerText::refresh()
{
    const qint64 elapsedMs = QDateTime::currentMSecsSinceEpoch() - m_startedAtMs;
    setText(formatElapsed(elapsedMs));
    if (m_hidden)
        return;
    // Due when the next second of the running time begins, so the text
    // turns with it instead of up to a second late.
    const qint64 intoSecond = ((elapsedMs % 1000) + 1000) % 1000;
    m_timer.start(static_cast<int>(1000 - intoSecond));
}

} // namespace cf
