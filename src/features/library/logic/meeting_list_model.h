#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "core/meetings/meeting_day_group.h"
#include "native/generated/core_types.h"
#include "platform/list/list_model_base.h"

namespace cf {

struct MeetingListEntry {
    MeetingListItem item;
    QString key;

    friend bool operator==(const MeetingListEntry&, const MeetingListEntry&) = default;
};

// The meetings page's rows: day headings and one card per meeting, keyed
// by meeting id, so that a card's busy flags survive a reload of the list.
class MeetingListModel final : public ListModelBase<MeetingListEntry> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingListModel)

public:
    enum Role : int {
        IsHeaderRole = FirstRowRole,
        // The heading's label or the card's shown title.
        LabelRole,
    };

    explicit MeetingListModel(QObject* parent = nullptr);

    // A list with the same rows in the same order changes only the rows
    // that differ, so a silent reload does not flicker.
    void setMeetings(const QList<Meeting>& meetings);
    void setMeetings(const QList<Meeting>& meetings, const QDateTime& now);
    void setCurrentRecordingId(const std::optional<QString>& meetingId);
    // Why the listed failed imports failed, by meeting id, for their cards.
    void setImportFailureReasons(const QHash<QString, QString>& reasons);
    std::optional<QString> importFailureReason(const QString& meetingId) const;
    const std::optional<QString>& currentRecordingId() const { return m_currentRecordingId; }

    // The card's meeting, or nothing for a heading or an index out of range.
    const Meeting* meetingAt(qsizetype row) const;
    const Meeting* meetingWithId(const QString& meetingId) const;
    bool hasMeeting(const QString& meetingId) const { return meetingWithId(meetingId) != nullptr; }

    bool isResumeBusy(const QString& meetingId) const { return m_resumeBusy.contains(meetingId); }
    bool isDeleteBusy(const QString& meetingId) const { return m_deleteBusy.contains(meetingId); }
    // Ignored for a card no longer listed: a new card starts not busy.
    void setResumeBusy(const QString& meetingId, bool busy);
    void setDeleteBusy(const QString& meetingId, bool busy);

protected:
    QString keyOf(const MeetingListEntry& row) const override;
    QVariant rowData(const MeetingListEntry& row, int role) const override;

private:
    void setBusy(QSet<QString>& flags, const QString& meetingId, bool busy);
    void noteMeetingChanged(const QString& meetingId);

    std::optional<QString> m_currentRecordingId;
    QHash<QString, QString> m_importFailureReasons;
    QSet<QString> m_resumeBusy;
    QSet<QString> m_deleteBusy;
};

} // namespace cf
