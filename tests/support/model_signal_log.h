/*
 * Records the signals a Qt item model sends its views as short strings, in the order they arrive,
 * so a test can compare them with what it expects. Only row inserts, row removals, data changes
 * and resets are logged. take() returns everything logged so far and empties the log, so each call
 * sees only what happened since the one before.
 */
#pragma once

#include <utility>

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

namespace cf::test {

// What a model told its views, in order: "insert 3-3", "remove 0-1",
// "change 2-2", "reset".
class SignalLog {
public:
    explicit SignalLog(QAbstractItemModel& model)
    {
        // Making m_context the receiver ties each connection to this log's lifetime, so a model
        // that outlives the log never calls into a destroyed one.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex&, int first, int last) { add("insert", first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex&, int first, int last) { add("remove", first, last); });
        // Only the rows of the changed range are kept; columns and roles are dropped, so a change
        // to one cell of row 2 logs "change 2-2".
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             add("change", topLeft.row(), bottomRight.row());
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context,
                         [this] { m_entries.append(QStringLiteral("reset")); });
    }

    // std::exchange hands back the entries and leaves an empty list behind.
    QStringList take() { return std::exchange(m_entries, {}); }

private:
    void add(const char* what, int first, int last)
    {
        // For example, add("remove", 0, 1) appends "remove 0-1".
        m_entries.append(QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last));
    }

    QObject m_context;
    QStringList m_entries;
};

} // namespace cf::test
