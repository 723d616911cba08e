#pragma once

#include <optional>

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// "夜深了", "早上好", "下午好" or "晚上好" for a local hour 0 to 23.
QString homeGreeting(int hour);
// "2026 年 3 月 9 日 · 周一": unpadded numbers and the weekday.
QString homeDateString(const QDate& date);

// A finished meeting's length as "mm:ss" (or "hh:mm:ss" from one hour
// on), whole seconds cut down; "--:--" unless it ended after it started.
QString formatMeetingClock(qint64 startedAtMs, qint64 endedAtMs);
// The clock of a recent meeting: "录制中" while it records.
QString recentMeetingClock(const Meeting& meeting);

inline constexpr int kRecentMeetingCount = 5;
// The first meetings in list order that are not drafts.
QList<Meeting> recentMeetings(const QList<Meeting>& meetings);

// Recordings an earlier run left open: recording meetings other than the
// current one, in list order.
QList<Meeting> orphanRecordings(const QList<Meeting>& meetings, const std::optional<QString>& currentRecordingId);

// The meeting the recovery banner stands for: the first orphan, unless the
// user closed the banner for it on this page.
std::optional<Meeting> recoveryBannerMeeting(const QList<Meeting>& meetings,
                                             const std::optional<QString>& currentRecordingId,
                                             const QSet<QString>& dismissedRecoveryIds);

} // namespace cf
