#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "native/generated/core_types.h"
#include "platform/async/clock.h"
#include "platform/state/state_controller.h"

namespace cf {

class HomeHost;
class ImportFailureReasons;
class MeetingController;
class MeetingsListController;
class ProviderContainer;

// What the home page listens to and loads.
struct HomeServices {
    std::shared_ptr<MeetingsListController> list;
    // The live meeting: its current id has no banner and opens its screen.
    std::shared_ptr<MeetingController> live;
    std::shared_ptr<const ImportFailureReasons> importFailures;
};

enum class HomeRecentBody { loading, error, empty, list };

// One row of the recent section: a day heading, or a meeting.
struct HomeRecentRow {
    // Set for a heading; the meeting fields are then unused.
    std::optional<QString> header;
    Meeting meeting;
    bool isCurrentRecording = false;
    // Why a failed import failed, as this run heard it.
    std::optional<QString> importFailureReason;

    bool operator==(const HomeRecentRow&) const = default;
};

// What the home page shows.
struct HomeViewState {
    QString greeting;
    QString date;
    HomeRecentBody recentBody = HomeRecentBody::loading;
    QList<HomeRecentRow> recent;
    // The recording an earlier run left open, for the banner.
    std::optional<Meeting> recovery;
    // The banner's action runs for this meeting.
    std::optional<QString> recoveryBusyId;
    // The banners closed on this page.
    QSet<QString> dismissedRecoveryIds;

    bool operator==(const HomeViewState&) const = default;
};

// Where the user lands: the recovery banner for a recording an earlier run
// left open, the greeting with the date, and the five most recent meetings
// that are not drafts, from the shared meetings list.
class HomeController final : public StateController<HomeViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeController)

public:
    HomeController(HomeServices services, HomeHost& host, std::unique_ptr<Clock> clock = nullptr);
    ~HomeController() override;

    // After the first frame: loads a list not held or that failed.
    void opened();
    // The recent section's retry.
    void reload();

    void openMeeting(const Meeting& meeting);
    void dismissRecovery(const QString& meetingId);
    // Loads the list again, then offers the recovery of what the reload
    // says of the banner's meeting. Completes when the reload, the dialog
    // and its core calls are done.
    QCoro::Task<void> tapRecovery();
    void setRecoveryBusy(const QString& meetingId, bool busy);

private:
    void render();
    std::optional<QString> currentRecordingId() const;

    HomeServices m_services;
    HomeHost& m_host;
    std::unique_ptr<Clock> m_clock;
    bool m_tapRunning = false;
};

// The page's controller over the container's holders and services.
std::unique_ptr<HomeController> composeHomeController(ProviderContainer& container, HomeHost& host);

} // namespace cf
