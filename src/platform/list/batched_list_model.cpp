/*
 * Keeps QAbstractListModel notices behind the subclass's storage. m_announced counts the rows
 * views know, and storedRowCount() counts the true rows. noteAppended and noteChanged only record
 * work and queue one flush on the event loop; that flush sends the merged dataChanged notices,
 * then one insert for all new rows. The removal and mid-list insert wrappers flush first and then
 * adjust m_announced, so each begin must meet its end before another begin.
 */
#include "platform/list/batched_list_model.h"

#include <algorithm>

#include <QMetaObject>

#include "platform/list/list_roles.h"

namespace cf {

BatchedListModel::BatchedListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

BatchedListModel::~BatchedListModel() = default;

int BatchedListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_announced);
}

QHash<int, QByteArray> BatchedListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RowIdentityRole, QByteArrayLiteral("rowIdentity"));
    names.insert(RowKeyRole, QByteArrayLiteral("rowKey"));
    return names;
}

bool BatchedListModel::hasPendingChanges() const
{
    return !m_changedRows.empty() || storedRowCount() > m_announced;
}

void BatchedListModel::flush()
{
    // Cleared first, so an already queued flush does nothing once this one has run early.
    m_flushScheduled = false;
    // Changes go out before the insert, while their row numbers still refer only to rows views
    // already know.
    announceChanges();
    const qsizetype stored = storedRowCount();
    if (stored <= m_announced)
        return;
    // Example: 10 announced and 14 stored gives one insert of rows 10 to 13.
    beginInsertRows({}, static_cast<int>(m_announced), static_cast<int>(stored - 1));
    m_announced = stored;
    endInsertRows();
}

void BatchedListModel::noteAppended()
{
    if (storedRowCount() > m_announced)
        scheduleFlush();
}

void BatchedListModel::noteChanged(qsizetype row)
{
    // Rows not yet announced are skipped, because their insert will carry the new data.
    if (row < 0 || row >= m_announced)
        return;
    m_changedRows.push_back(row);
    scheduleFlush();
}

void BatchedListModel::beginRemoveAnnounced(qsizetype first, qsizetype last)
{
    // Delivers batched notices before rows shift, while their row numbers are still valid.
    flush();
    m_removing = last - first + 1;
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
}

void BatchedListModel::endRemoveAnnounced()
{
    m_announced -= m_removing;
    m_removing = 0;
    endRemoveRows();
}

void BatchedListModel::beginInsertAnnounced(qsizetype first, qsizetype last)
{
    flush();
    m_inserting = last - first + 1;
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
}

void BatchedListModel::endInsertAnnounced()
{
    m_announced += m_inserting;
    m_inserting = 0;
    endInsertRows();
}

void BatchedListModel::announceChangedNow(std::vector<qsizetype> rows)
{
    std::erase_if(rows, [this](qsizetype row) { return row < 0 || row >= m_announced; });
    m_changedRows.insert(m_changedRows.end(), rows.begin(), rows.end());
    announceChanges();
}

void BatchedListModel::beginResetStored()
{
    beginResetModel();
    m_changedRows.clear();
}

void BatchedListModel::endResetStored()
{
    // Everything stored counts as announced after the reset, so pending appends need no insert.
    m_announced = storedRowCount();
    m_changedRows.clear();
    m_flushScheduled = false;
    endResetModel();
}

void BatchedListModel::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is checked again because a direct flush or a reset may have cleared it
            // after this call was queued.
            if (m_flushScheduled)
                flush();
        },
        Qt::QueuedConnection);
}

void BatchedListModel::announceChanges()
{
    if (m_changedRows.empty())
        return;
    std::vector<qsizetype> rows;
    rows.swap(m_changedRows);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Save the overhead of many small notices when most of the list changed.
    if (static_cast<qsizetype>(rows.size()) * 2 > m_announced) {
        emit dataChanged(index(0), index(static_cast<int>(m_announced - 1)));
        return;
    }
    qsizetype runStart = rows.front();
    qsizetype runEnd = runStart;
    // The loop runs one past the end so the last run is emitted: rows 2, 3, 4, 7 give notices for
    // 2–4 and 7–7.
    for (std::size_t i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && rows[i] == runEnd + 1) {
            runEnd = rows[i];
            continue;
        }
        emit dataChanged(index(static_cast<int>(runStart)), index(static_cast<int>(runEnd)));
        if (i < rows.size())
            runStart = runEnd = rows[i];
    }
}

} // namespace cf
