#pragma once

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "platform/list/batched_list_model.h"
#include "platform/list/kept_rows.h"
#include "platform/list/list_roles.h"

namespace cf {

// A long-list model over typed rows, each with a key unique in the model.
// Appends and changes are announced once per event-loop turn
// (BatchedListModel); an append is never announced as a reset. Row indexes taken and returned here
// count every stored row, including appended rows not yet announced (see
// size() against rowCount()); call flush() before turning one into a
// QModelIndex in the same turn.
//
// A subclass gives each row's key and its data for the model's own roles;
// RowIdentityRole and RowKeyRole are answered here.
template <typename Row>
class ListModelBase : public BatchedListModel {
public:
    qsizetype size() const { return m_rows.size(); }
    const Row& at(qsizetype i) const { return m_rows.at(i).row; }
    const Row& rowAt(const QModelIndex& index) const { return at(index.row()); }

    // Index of the row with this key, or -1.
    qsizetype rowIndexOfKey(const QString& key) const { return m_indexOfKey.value(key, -1); }

    void append(Row row)
    {
        store(std::move(row));
        noteAppended();
    }

    void appendMany(QList<Row> rows)
    {
        // Grow geometrically: reserving exactly what one call needs would
        // move every stored row again on each small append.
        const qsizetype needed = m_rows.size() + rows.size();
        if (needed > m_rows.capacity())
            m_rows.reserve(std::max(needed, 2 * m_rows.capacity()));
        for (Row& row : rows)
            store(std::move(row));
        noteAppended();
    }

    // The row keeps its identity, so views keep their place and only this
    // row is measured again.
    void replaceAt(qsizetype i, Row row)
    {
        Stored& stored = m_rows[i];
        const QString oldKey = keyOf(stored.row);
        stored.row = std::move(row);
        rekey(i, oldKey);
        noteChanged(i);
    }

    // Replaces the row with the same key, or appends it; answers its index.
    qsizetype upsert(Row row)
    {
        const qsizetype i = rowIndexOfKey(keyOf(row));
        if (i < 0) {
            append(std::move(row));
            return m_rows.size() - 1;
        }
        replaceAt(i, std::move(row));
        return i;
    }

    // Calls update(Row&) on the row with this key; false when there is none.
    template <typename Update>
    bool updateWhere(const QString& key, Update&& update)
    {
        const qsizetype i = rowIndexOfKey(key);
        if (i < 0)
            return false;
        std::forward<Update>(update)(m_rows[i].row);
        rekey(i, key);
        noteChanged(i);
        return true;
    }

    void removeAt(qsizetype i)
    {
        const bool announced = i < announcedRowCount();
        if (announced)
            beginRemoveAnnounced(i, i);
        m_indexOfKey.remove(keyOf(m_rows.at(i).row));
        m_rows.removeAt(i);
        for (qsizetype j = i; j < m_rows.size(); ++j)
            m_indexOfKey.insert(keyOf(m_rows.at(j).row), j);
        if (announced)
            endRemoveAnnounced();
    }

    // For a new list as a whole (a reload); rows arriving one by one are
    // appended instead.
    void resetRows(QList<Row> rows)
    {
        beginResetStored();
        m_rows.clear();
        m_indexOfKey.clear();
        m_rows.reserve(rows.size());
        for (Row& row : rows)
            store(std::move(row));
        endResetStored();
    }

    // For a new list that may put rows between the shown ones (a reload):
    // the new rows are laid against the stored ones by matchKeyOf. Rows that
    // stay in the same order keep their identity and are announced changed
    // only when they differ; new rows are inserted and gone rows removed
    // where they are; when nothing stays, the list is reset. Announced at
    // once, after what was batched. Rows need ==.
    void replaceRows(QList<Row> rows)
    {
        flush();
        QHash<QString, qsizetype> storedByMatch;
        storedByMatch.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            storedByMatch.insert(matchKeyOf(m_rows.at(i).row), i);
        std::vector<qsizetype> storedRows(static_cast<std::size_t>(rows.size()), -1);
        for (qsizetype j = 0; j < rows.size(); ++j)
            storedRows[static_cast<std::size_t>(j)] = storedByMatch.value(matchKeyOf(rows.at(j)), -1);
        const std::vector<bool> kept = keptRowsInOrder(storedRows);
        std::vector<bool> keepStored(static_cast<std::size_t>(m_rows.size()), false);
        bool anyKept = false;
        for (std::size_t j = 0; j < kept.size(); ++j) {
            if (kept[j]) {
                keepStored[static_cast<std::size_t>(storedRows[j])] = true;
                anyKept = true;
            }
        }
        if (!anyKept && !m_rows.isEmpty()) {
            resetRows(std::move(rows));
            return;
        }

        removeRunsNotKept(keepStored);
        std::vector<qsizetype> changed;
        qsizetype at = 0;
        for (qsizetype j = 0; j < rows.size();) {
            if (kept[static_cast<std::size_t>(j)]) {
                Stored& stored = m_rows[at];
                if (!(stored.row == rows.at(j))) {
                    stored.row = std::move(rows[j]);
                    changed.push_back(at);
                }
                ++at;
                ++j;
                continue;
            }
            qsizetype end = j;
            while (end < rows.size() && !kept[static_cast<std::size_t>(end)])
                ++end;
            QList<Stored> inserted;
            inserted.reserve(end - j);
            for (qsizetype k = j; k < end; ++k)
                inserted.append(Stored{std::move(rows[k]), m_nextIdentity++});
            beginInsertAnnounced(at, at + inserted.size() - 1);
            m_rows.insert(at, inserted.size(), Stored{});
            std::move(inserted.begin(), inserted.end(), m_rows.begin() + at);
            endInsertAnnounced();
            at += end - j;
            j = end;
        }
        reindexKeys();
        if (!changed.empty())
            announceChangedNow(std::move(changed));
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.model() != this || index.row() >= announcedRowCount())
            return {};
        const Stored& stored = m_rows.at(index.row());
        if (role == RowIdentityRole)
            return QVariant::fromValue(stored.identity);
        if (role == RowKeyRole)
            return keyOf(stored.row);
        return rowData(stored.row, role);
    }

protected:
    explicit ListModelBase(QObject* parent = nullptr)
        : BatchedListModel(parent)
    {
    }

    virtual QString keyOf(const Row& row) const = 0;
    virtual QVariant rowData(const Row& row, int role) const = 0;
    // What a row stands for across replaceRows; its key unless the key
    // names a place rather than the row.
    virtual QString matchKeyOf(const Row& row) const { return keyOf(row); }

    qsizetype storedRowCount() const final { return m_rows.size(); }

private:
    struct Stored {
        Row row;
        quint64 identity = 0;
    };

    // Removes, from the last run up, the rows not marked to keep.
    void removeRunsNotKept(const std::vector<bool>& keep)
    {
        for (qsizetype last = static_cast<qsizetype>(keep.size()); last > 0;) {
            if (keep[static_cast<std::size_t>(last - 1)]) {
                --last;
                continue;
            }
            qsizetype first = last - 1;
            while (first > 0 && !keep[static_cast<std::size_t>(first - 1)])
                --first;
            beginRemoveAnnounced(first, last - 1);
            m_rows.remove(first, last - first);
            endRemoveAnnounced();
            last = first;
        }
    }

    void reindexKeys()
    {
        m_indexOfKey.clear();
        m_indexOfKey.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_indexOfKey.insert(keyOf(m_rows.at(i).row), i);
    }

    void store(Row row)
    {
        const qsizetype i = m_rows.size();
        QString key = keyOf(row);
        Q_ASSERT_X(!m_indexOfKey.contains(key), "ListModelBase", "row keys must be unique");
        m_indexOfKey.insert(std::move(key), i);
        m_rows.append(Stored{std::move(row), m_nextIdentity++});
    }

    void rekey(qsizetype i, const QString& oldKey)
    {
        QString newKey = keyOf(m_rows.at(i).row);
        if (newKey == oldKey)
            return;
        m_indexOfKey.remove(oldKey);
        m_indexOfKey.insert(std::move(newKey), i);
    }

    QList<Stored> m_rows;
    QHash<QString, qsizetype> m_indexOfKey;
    quint64 m_nextIdentity = 1;
};

} // namespace cf
