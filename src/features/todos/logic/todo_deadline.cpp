/*
 * Reads the core's deadline texts as chrono calendar dates. Full dates in dashed, slashed or
 * Chinese form go straight through tryDate; a bare month and day goes through monthAndDay, which
 * picks the year from `now`. isTodoOverdue compares the parsed date with `now`'s local date. The
 * overloads without `now` use the current local time.
 */
#include "features/todos/logic/todo_deadline.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace cf {

namespace {

using std::chrono::year_month_day;

// Half a year back from now: a month-and-day further back than this means
// the coming year's date.
constexpr qint64 kRollOverSeconds = 183LL * 24 * 60 * 60;

std::optional<year_month_day> tryDate(int year, int month, int day)
{
    // The range check comes before building chrono values; ok() then refuses days the month lacks,
    // such as 2月30日, or 2月29日 in a non-leap year.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok())
        return std::nullopt;
    return date;
}

// The date at local midnight lies strictly before `moment`. Only called with
// years next to now's, which QDate holds.
bool startsBefore(const year_month_day& date, const QDateTime& moment)
{
    const QDate day(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                    static_cast<int>(static_cast<unsigned>(date.day())));
    return QDateTime(day, QTime(0, 0)) < moment;
}

std::optional<year_month_day> monthAndDay(int month, int day, const QDateTime& now)
{
    const int year = now.date().year();
    const std::optional<year_month_day> thisYear = tryDate(year, month, day);
    // Example: with now in late December, "1月5日" falls on this year's January 5, more than 183
    // days back, so it means next year's. If next year has no such day, the result is none. A day
    // this year lacks is none at once, without trying next year.
    if (thisYear && startsBefore(*thisYear, now.addSecs(-kRollOverSeconds)))
        return tryDate(year + 1, month, day);
    return thisYear;
}

int number(const QRegularExpressionMatch& match, int group)
{
    // The patterns capture only ASCII digits, so toInt always succeeds; leading zeros such as "03"
    // read as 3.
    return match.captured(group).toInt();
}

} // namespace

std::optional<year_month_day> parseTodoDeadline(const QString& text, const QDateTime& now)
{
    // \d would also take digits of other scripts.
    static const QRegularExpression fullDate(QStringLiteral("^([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})$"));
    static const QRegularExpression chineseDate(
        QStringLiteral("^([0-9]{4})年([0-9]{1,2})月([0-9]{1,2})[日号]$"));
    static const QRegularExpression chineseMonthDay(QStringLiteral("^([0-9]{1,2})月([0-9]{1,2})[日号]?$"));

    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral("待定"))
        return std::nullopt;
    // The patterns are anchored, so a date must be the whole trimmed text; the full forms are
    // tried before the month-and-day form.
    for (const QRegularExpression* pattern : {&fullDate, &chineseDate}) {
        const QRegularExpressionMatch match = pattern->match(trimmed);
        if (match.hasMatch())
            return tryDate(number(match, 1), number(match, 2), number(match, 3));
    }
    const QRegularExpressionMatch match = chineseMonthDay.match(trimmed);
    if (match.hasMatch())
        return monthAndDay(number(match, 1), number(match, 2), now);
    return std::nullopt;
}

std::optional<year_month_day> parseTodoDeadline(const QString& text)
{
    return parseTodoDeadline(text, QDateTime::currentDateTime());
}

bool isTodoOverdue(const QString& deadline, const QDateTime& now)
{
    const std::optional<year_month_day> date = parseTodoDeadline(deadline, now);
    if (!date)
        return false;
    const QDate today = now.date();
    const year_month_day todayDate{std::chrono::year{today.year()},
                                   std::chrono::month{static_cast<unsigned>(today.month())},
                                   std::chrono::day{static_cast<unsigned>(today.day())}};
    // Calendar dates are compared, so a deadline of today is not yet overdue.
    return *date < todayDate;
}

bool isTodoOverdue(const QString& deadline)
{
    return isTodoOverdue(deadline, QDateTime::currentDateTime());
}

QString formatTodoGroupDate(qint64 epochMs)
{
    // Converted in the local time zone, which can move a time near midnight onto the neighbouring
    // day.
    const QDate date = QDateTime::fromMSecsSinceEpoch(epochMs).date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace cf
