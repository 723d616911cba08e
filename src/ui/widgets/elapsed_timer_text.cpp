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
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ElapsedTimerText::refresh);
    m_timer.start();
    refresh();
}

void ElapsedTimerText::setStartedAtMs(qint64 startedAtMs)
{
    m_startedAtMs = startedAtMs;
    refresh();
}

void ElapsedTimerText::refresh()
{
    setText(formatElapsed(QDateTime::currentMSecsSinceEpoch() - m_startedAtMs));
}

} // namespace cf
