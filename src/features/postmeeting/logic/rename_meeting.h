#pragma once

#include <functional>
#include <memory>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

namespace cf {

class MeetingService;
class MeetingsListController;
class ProviderContainer;

// A meeting title is at most this many Unicode code points.
inline constexpr int kMeetingTitleMaxRunes = 50;

// What the rename field starts with: the current title cut to the limit.
QString renameInitialTitle(const QString& currentTitle);
// "<code points>/50" of the field's text as it stands (spaces count).
QString renameCounterText(const QString& text);
// The save button's gate: the text, trimmed, is not empty.
bool renameCanSave(const QString& text);

enum class RenameNotice { none, info, success, error };

struct RenameMeetingResult {
    // The new title was stored.
    bool stored = false;
    RenameNotice notice = RenameNotice::none;
    QString message;

    bool operator==(const RenameMeetingResult&) const = default;
};

// The background refresh of the meetings list after a stored title;
// answers whether it succeeded.
using RefreshMeetingsList = std::function<QCoro::Task<bool>()>;

// Stores `title` trimmed, refreshes the list and says what to tell the
// user. An empty trimmed title stores nothing. Never throws exceptions.
QCoro::Task<RenameMeetingResult> renameMeeting(QString meetingId, QString title,
                                               std::shared_ptr<const MeetingService> meetings,
                                               RefreshMeetingsList refreshList);

// What a rename reaches the core through: the meeting service and the
// shared meetings list it refreshes.
struct RenameMeetingServices {
    std::shared_ptr<const MeetingService> meetings;
    std::shared_ptr<MeetingsListController> list;
};

// Where a rename reaches the core: the screen that renames is handed one and
// asks it for the services when the title is stored, so the core then open
// is the one that stores it.
class RenameMeetingSource {
public:
    virtual ~RenameMeetingSource() = default;

    // Throws as the container does when there is no core.
    virtual RenameMeetingServices services() const = 0;

protected:
    RenameMeetingSource() = default;
    RenameMeetingSource(const RenameMeetingSource&) = default;
    RenameMeetingSource& operator=(const RenameMeetingSource&) = default;
};

// The services of the container's core; the container outlives every
// screen.
std::shared_ptr<const RenameMeetingSource> composeRenameMeetingSource(ProviderContainer& container);

// The same through the meeting service and the shared meetings list.
QCoro::Task<RenameMeetingResult> renameMeeting(RenameMeetingServices services, QString meetingId, QString title);

} // namespace cf
