#pragma once

#include <algorithm>
#include <utility>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "platform/list/batched_list_model.h"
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

    qsizetype storedRowCount() const final { return m_rows.size(); }

private:
    struct Stored {
        Row row;
        quint64 identity;
    };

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
