#include "features/todos/logic/todo_groups.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <QHash>
#include <QUrl>

#include "core/routing/route_paths.h"
#include "features/todos/logic/todo_deadline.h"

namespace cf {

namespace {

struct SortableItem {
    ActionItemRow item;
    std::optional<std::chrono::year_month_day> date;
};

bool comesBefore(const SortableItem& a, const SortableItem& b)
{
    // Items with a readable deadline come before those without one.
    if (a.date.has_value() != b.date.has_value())
        return a.date.has_value();
    if (a.date && *a.date != *b.date)
        return *a.date < *b.date;
    // Same deadline, or both undated: the newer item comes first; stable_sort keeps the input
    // order for equal creation times.
    return a.item.createdAtMs > b.item.createdAtMs;
}

QList<ActionItemRow> ordered(const QList<ActionItemRow>& items, const QDateTime& now)
{
    std::vector<SortableItem> sortable;
    sortable.reserve(static_cast<std::size_t>(items.size()));
    for (const ActionItemRow& item : items)
        sortable.push_back({item, parseTodoDeadline(item.deadline, now)});
    std::stable_sort(sortable.begin(), sortable.end(), comesBefore);
    QList<ActionItemRow> result;
    result.reserve(items.size());
    for (SortableItem& entry : sortable)
        result.append(std::move(entry.item));
    return result;
}

} // namespace

QList<TodoGroup> groupTodoItems(const QList<ActionItemRow>& items, const QList<Meeting>& meetings,
                                const QDateTime& now)
{
    // Pointers into `meetings`, used only during this call.
    QHash<QString, const Meeting*> meetingById;
    for (const Meeting& meeting : meetings)
        meetingById.insert(meeting.id, &meeting);

    QList<TodoGroup> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const ActionItemRow& item : items) {
        auto found = groupIndex.constFind(item.meetingId);
        if (found == groupIndex.cend()) {
            // The index is taken before the append, so it is the new group's position.
            found = groupIndex.insert(item.meetingId, groups.size());
            groups.append(TodoGroup{item.meetingId, QString(), 0, {}});
        }
        groups[*found].items.append(item);
    }

    for (TodoGroup& group : groups) {
        if (const Meeting* meeting = meetingById.value(group.meetingId)) {
            group.title = meeting->title.isEmpty() ? QStringLiteral("无标题会议") : meeting->title;
            group.dateMs = meeting->startedAtMs;
        } else {
            group.title = QStringLiteral("已删除会议");
            // Never empty: a group is created only when an item is appended to it.
            const auto earliest = std::min_element(
                group.items.cbegin(), group.items.cend(),
                [](const ActionItemRow& a, const ActionItemRow& b) { return a.createdAtMs < b.createdAtMs; });
            group.dateMs = earliest->createdAtMs;
        }
        // The same `now` is used for every item, so all month-and-day deadlines roll over alike.
        group.items = ordered(group.items, now);
    }
    return groups;
}

QList<TodoGroup> groupTodoItems(const QList<ActionItemRow>& items, const QList<Meeting>& meetings)
{
    return groupTodoItems(items, meetings, QDateTime::currentDateTime());
}

std::optional<QString> todoMeetingLocation(const QString& meetingId)
{
    // An empty id or an id containing '/' gets no location; the rest is percent-encoded, e.g. "a
    // b" becomes prefix + "/a%20b".
    if (meetingId.isEmpty() || meetingId.contains(QLatin1Char('/')))
        return std::nullopt;
    return QString::fromLatin1(kPostMeetingPrefix) + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(meetingId));
}

} // namespace cf
