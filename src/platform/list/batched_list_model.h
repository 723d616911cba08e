#pragma once

#include <vector>

#include <QAbstractListModel>

namespace cf {

// The notification half of a long-list model. Rows stored by a subclass are
// announced at the end of the event-loop turn: all rows appended during the
// turn as one insert, and every changed row once, with neighbouring rows
// merged into one dataChanged. Removals take effect at once and first
// deliver what was batched, so views see the changes in order; a reset
// supersedes it.
//
// rowCount() counts only announced rows; a subclass's own row indexes count
// the stored ones, which may run past rowCount() until the turn ends or
// flush() is called.
class BatchedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchedListModel)

public:
    ~BatchedListModel() override;

    int rowCount(const QModelIndex& parent = {}) const final;
    QHash<int, QByteArray> roleNames() const override;

    // Announces the batched appends and changes now.
    void flush();
    bool hasPendingChanges() const;

protected:
    explicit BatchedListModel(QObject* parent = nullptr);

    // Number of rows the subclass stores, announced or not.
    virtual qsizetype storedRowCount() const = 0;

    qsizetype announcedRowCount() const { return m_announced; }

    // The subclass stored rows past the last one: announce them this turn.
    void noteAppended();
    // A stored row changed: announce it this turn when it was announced
    // already (rows still to be inserted need no notice).
    void noteChanged(qsizetype row);

    // Wrap the removal of announced rows [first, last] from storage.
    void beginRemoveAnnounced(qsizetype first, qsizetype last);
    void endRemoveAnnounced();
    // Wrap storing rows [first, last] between announced ones; they are
    // announced at once. What was batched is delivered first.
    void beginInsertAnnounced(qsizetype first, qsizetype last);
    void endInsertAnnounced();
    // Announces these announced rows changed now, merged as a turn's
    // changes are.
    void announceChangedNow(std::vector<qsizetype> rows);
    // Wrap replacing the whole storage; batched notices are dropped.
    void beginResetStored();
    void endResetStored();

private:
    void scheduleFlush();
    void announceChanges();

    qsizetype m_announced = 0;
    qsizetype m_removing = 0;
    qsizetype m_inserting = 0;
    std::vector<qsizetype> m_changedRows;
    bool m_flushScheduled = false;
};

} // namespace cf
