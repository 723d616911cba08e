#pragma once

#include <QColor>
#include <QString>

#include "native/generated/core_types.h"
#include "ui/theme/app_icons.h"

namespace cf {

// The source text of a meeting made by importing a file.
inline const QString kImportedMeetingSource = QStringLiteral("imported");

struct MeetingStatusIconAppearance {
    AppIcon icon;
    QColor color;

    bool operator==(const MeetingStatusIconAppearance&) const = default;
};

struct MeetingStatusBadgeAppearance {
    QString text;
    QColor textColor;
    QColor tint;

    bool operator==(const MeetingStatusBadgeAppearance&) const = default;
};

// `isCurrentRecording`: the meeting is this run's current recording; a
// meeting stored as recording that is not shows as interrupted.
MeetingStatusIconAppearance meetingStatusIconAppearance(MeetingStatus status, bool isCurrentRecording,
                                                        const QString& source);
// An aborted meeting of the source "imported" is a failed import.
MeetingStatusBadgeAppearance meetingStatusBadgeAppearance(MeetingStatus status, bool isCurrentRecording, bool hasNote,
                                                          const QString& source = QString());

} // namespace cf
