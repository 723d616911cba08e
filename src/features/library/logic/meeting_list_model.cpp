/*
 * Holds the meetings page's rows. setMeetings groups meetings into day headings and cards, keys
 * each row, drops repeated keys, and then either replaces rows by key or replaces in place only
 * the rows whose item changed. The resume and delete busy flags, the current recording id and the
 * import failure reasons live beside the rows. A change to a flag or to the current id notifies
 * only the affected card's row, which is found again by its key.
 */
#include "features/library/logic/meeting_list_model.h"

#include <functional>
#include <utility>

#include "core/meetings/meeting_card_rules.h"

namespace cf {

namespace {

// Card keys start with "m:" and heading keys with "h:", so the two can never collide.
// meetingWithId and noteMeetingChanged find a card by rebuilding this key.
QString meetingKey(const QString& meetingId)
{
    return QStringLiteral("m:") + meetingId;
}

QList<MeetingListEntry> entriesOf(const QList<MeetingListItem>& items)
{
    QList<MeetingListEntry> entries;
    entries.reserve(items.size());
    // A running count makes each heading key unique by position. For example, two "Today" headings
    // become "h:0:Today" and "h:1:Today".
    int headers = 0;
    for (const MeetingListItem& item : items) {
        if (const auto* header = std::get_if<MeetingGroupHeader>(&item))
            // Unsorted input can repeat a label.
            entries.append({item, QStringLiteral("h:%1:%2").arg(headers++).arg(header->label)});
        else
            entries.append({item, meetingKey(std::get<MeetingRow>(item).meeting.id)});
    }
    return entries;
}

} // namespace

MeetingListModel::MeetingListModel(QObject* parent)
    : ListModelBase<MeetingListEntry>(parent)
{
}

void MeetingListModel::setMeetings(const QList<Meeting>& meetings)
{
    setMeetings(meetings, QDateTime::currentDateTime());
}

void MeetingListModel::setMeetings(const QList<Meeting>& meetings, const QDateTime& now)
{
    QList<MeetingListEntry> entries = entriesOf(groupMeetingsByDay(meetings, now));
    // The core should not list an id twice; a repeat keeps its first card.
    QSet<QString> keys;
    QList<MeetingListEntry> unique;
    unique.reserve(entries.size());
    for (MeetingListEntry& entry : entries) {
        // Only the first row with a given key is kept. With ids [a, b, a], the cards are a and b,
        // and the later a is dropped.
        if (keys.contains(entry.key))
            continue;
        keys.insert(entry.key);
        unique.append(std::move(entry));
    }

    // At this point keys holds every kept row's key. Busy flags of meetings no longer listed are
    // dropped, so a meeting that leaves the list and later returns starts not busy.
    const auto listed = [&keys](const QString& meetingId) { return keys.contains(meetingKey(meetingId)); };
    m_resumeBusy.removeIf(std::not_fn(listed));
    m_deleteBusy.removeIf(std::not_fn(listed));

    // Rows count as the same only when both lists have the same length and the keys match position
    // by position. Any added, removed or reordered key takes the replaceRows path.
    bool sameRows = unique.size() == size();
    for (qsizetype i = 0; sameRows && i < unique.size(); ++i)
        sameRows = unique.at(i).key == at(i).key;
    if (!sameRows) {
        // Cards that stay keep their identity and only the added or gone
        // ones are inserted or removed: a reset would throw a user who
        // scrolled far down a long library back to its top.
        replaceRows(std::move(unique));
        return;
    }
    // With the same keys in the same order, only rows whose item differs are replaced in place,
    // and equal rows are left untouched.
    for (qsizetype i = 0; i < unique.size(); ++i) {
        if (!(unique.at(i).item == at(i).item))
            replaceAt(i, std::move(unique[i]));
    }
}

void MeetingListModel::setCurrentRecordingId(const std::optional<QString>& meetingId)
{
    // Does nothing when the id is unchanged. Otherwise both the card that stops being current and
    // the card that becomes current are notified, each only if it is listed.
    if (meetingId == m_currentRecordingId)
        return;
    const std::optional<QString> previous = std::exchange(m_currentRecordingId, meetingId);
    if (previous)
        noteMeetingChanged(*previous);
    if (meetingId)
        noteMeetingChanged(*meetingId);
}

void MeetingListModel::setImportFailureReasons(const QHash<QString, QString>& reasons)
{
    // The reasons are stored without notifying any row, so cards pick them up only through a later
    // row change such as setMeetings.
    m_importFailureReasons = reasons;
}

std::optional<QString> MeetingListModel::importFailureReason(const QString& meetingId) const
{
    const auto found = m_importFailureReasons.constFind(meetingId);
    if (found == m_importFailureReasons.constEnd())
        return std::nullopt;
    return *found;
}

const Meeting* MeetingListModel::meetingAt(qsizetype row) const
{
    // Both out-of-range rows and heading rows yield null. A negative index for an unknown key
    // fails the range check.
    if (row < 0 || row >= size())
        return nullptr;
    const auto* card = std::get_if<MeetingRow>(&at(row).item);
    return card ? &card->meeting : nullptr;
}

const Meeting* MeetingListModel::meetingWithId(const QString& meetingId) const
{
    return meetingAt(rowIndexOfKey(meetingKey(meetingId)));
}

void MeetingListModel::setResumeBusy(const QString& meetingId, bool busy)
{
    setBusy(m_resumeBusy, meetingId, busy);
}

void MeetingListModel::setDeleteBusy(const QString& meetingId, bool busy)
{
    setBusy(m_deleteBusy, meetingId, busy);
}

void MeetingListModel::setBusy(QSet<QString>& flags, const QString& meetingId, bool busy)
{
    // The call is ignored for an unlisted meeting, or when the flag already has the requested
    // value, so repeated calls notify the row only once.
    if (!hasMeeting(meetingId) || flags.contains(meetingId) == busy)
        return;
    if (busy)
        flags.insert(meetingId);
    else
        flags.remove(meetingId);
    noteMeetingChanged(meetingId);
}

void MeetingListModel::noteMeetingChanged(const QString& meetingId)
{
    // The row is looked up by key, so a meeting that is not listed is skipped silently.
    const qsizetype i = rowIndexOfKey(meetingKey(meetingId));
    if (i >= 0)
        noteChanged(i);
}

QString MeetingListModel::keyOf(const MeetingListEntry& row) const
{
    return row.key;
}

// Only IsHeaderRole, LabelRole and DisplayRole carry data, and any other role yields an empty
// QVariant. A heading shows its label; a card shows meetingDisplayTitle of its meeting.
QVariant MeetingListModel::rowData(const MeetingListEntry& row, int role) const
{
    const auto* header = std::get_if<MeetingGroupHeader>(&row.item);
    switch (role) {
    case IsHeaderRole:
        return header != nullptr;
    case LabelRole:
    case Qt::DisplayRole:
        return header ? header->label : meetingDisplayTitle(std::get<MeetingRow>(row.item).meeting);
    default:
        return {};
    }
}

} // namespace cf
