/*
 * Keeps one row per meeting id for a list view: keyOf gives the row key, and rowData answers the
 * label roles with recordingLabel and the details role with recordingDetails. setRecordings first
 * drops repeated ids and removes rows whose id is gone. It then updates changed rows and appends
 * new ones in place, and resets only when the order of the remaining keys differs. For example,
 * rows [A,B,C] given [A,C,D] lose B, keep A and C, and gain D; given [C,A] they lose B and are
 * reset.
 */
#include "features/recordings/logic/recording_list_model.h"

#include <QSet>

#include "features/recordings/logic/recording_format.h"

namespace cf {

RecordingListModel::RecordingListModel(QObject* parent)
    : ListModelBase<RecordingInfo>(parent)
{
}

QString RecordingListModel::keyOf(const RecordingInfo& row) const
{
    return row.meetingId;
}

QVariant RecordingListModel::rowData(const RecordingInfo& row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case LabelRole:
        return recordingLabel(row);
    case DetailsRole:
        return recordingDetails(row);
    default:
        return {};
    }
}

// Whether the stored rows are the first rows of `recordings`, key by key.
bool RecordingListModel::keysMatchFrom(const QList<RecordingInfo>& recordings) const
{
    if (size() > recordings.size())
        return false;
    for (qsizetype i = 0; i < size(); ++i) {
        if (at(i).meetingId != recordings.at(i).meetingId)
            return false;
    }
    return true;
}

void RecordingListModel::setRecordings(const QList<RecordingInfo>& loaded)
{
    // Keys are unique in the model: a repeated meeting id keeps its first row.
    QList<RecordingInfo> recordings;
    QSet<QString> kept;
    for (const RecordingInfo& recording : loaded) {
        if (!kept.contains(recording.meetingId)) {
            kept.insert(recording.meetingId);
            recordings.append(recording);
        }
    }
    // Removing from the back keeps the indices still to be visited valid.
    for (qsizetype i = size() - 1; i >= 0; --i) {
        if (!kept.contains(at(i).meetingId))
            removeAt(i);
    }
    // After the removals every stored key is in the new list, so a prefix mismatch means only the
    // order changed, which needs a reset.
    if (!keysMatchFrom(recordings)) {
        resetRows(std::move(recordings));
        return;
    }
    for (qsizetype i = 0; i < size(); ++i) {
        if (!(at(i) == recordings.at(i)))
            replaceAt(i, recordings.at(i));
    }
    if (size() < recordings.size())
        appendMany(recordings.mid(size()));
}

} // namespace cf
