#pragma once

#include <exception>
#include <memory>
#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

class ImportFailureReasons;
class MeetingController;
class MeetingListModel;
class MeetingService;
class MeetingsListController;
class MeetingsPageHost;
class ProviderContainer;

// What the meetings page reaches the core through and listens to.
struct MeetingsPageServices {
    std::shared_ptr<const MeetingService> meetings;
    std::shared_ptr<MeetingsListController> list;
    // The live meeting: its current id is never deleted.
    std::shared_ptr<MeetingController> live;
    std::shared_ptr<const ImportFailureReasons> importFailures;
    // Why the meeting service could not be had (no core yet): the page
    // still opens, and a delete fails with this.
    std::exception_ptr unavailable;
};

enum class MeetingsPageBody { loading, error, empty, list };

// Which body the page shows; the cards are the controller's list model.
struct MeetingsPageViewState {
    MeetingsPageBody body = MeetingsPageBody::loading;
    // The failed load's text.
    QString errorText;

    bool operator==(const MeetingsPageViewState&) const = default;
};

// The delete's confirmation.
struct MeetingsDeleteQuestion {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelKey;
    QString confirmKey;

    bool operator==(const MeetingsDeleteQuestion&) const = default;
};

// All meetings of the account under day headings, from the shared list. A
// card opens the screen its status calls for; a meeting can be deleted
// (never the current one), a finished one renamed, and one an earlier run
// left recording resumed or archived. Its only state of its own is the
// cards' busy flags, in the model.
class MeetingsPageController final : public StateController<MeetingsPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsPageController)

public:
    MeetingsPageController(MeetingsPageServices services, MeetingsPageHost& host);
    ~MeetingsPageController() override;

    MeetingListModel* model() const { return m_model; }

    // After the first frame: loads a list not held or that failed.
    void opened();
    QCoro::Task<void> reload();

    void openMeeting(const QString& meetingId);
    // Each completes when its dialogs and core calls are done.
    QCoro::Task<void> resumeMeeting(QString meetingId);
    QCoro::Task<void> deleteMeeting(QString meetingId);
    QCoro::Task<void> renameMeeting(QString meetingId);
    // Whether the card has the menu with "重命名".
    bool offersRename(const QString& meetingId) const;

    void setResumeBusy(const QString& meetingId, bool busy);

private:
    void render();
    void renderCurrentRecording();
    std::optional<QString> currentRecordingId() const;

    MeetingsPageServices m_services;
    MeetingsPageHost& m_host;
    MeetingListModel* m_model = nullptr;
    std::exception_ptr m_loggedError;
};

// The page's controller over the container's holders and services; without
// a core it still opens (see MeetingsPageServices::unavailable).
std::unique_ptr<MeetingsPageController> composeMeetingsPageController(ProviderContainer& container,
                                                                      MeetingsPageHost& host);

} // namespace cf
