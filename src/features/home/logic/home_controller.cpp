/*
 * Builds the home page's view state from the shared meetings list and the live meeting controller,
 * and renders again whenever either emits stateChanged. render takes the greeting and date from
 * the clock, picks the recovery banner from open recordings that are not dismissed, and builds the
 * recent rows grouped by day with their headings in between. The page's actions go to the list
 * (load) or to the host (navigation, messages, the recovery dialog). tapRecovery reloads the list
 * before offering recovery, and m_tapRunning keeps it from running twice at once.
 */
#include "features/home/logic/home_controller.h"

#include <utility>
#include <variant>

#include <QDateTime>
#include <QPointer>

#include "core/logging/cf_log.h"
#include "core/meetings/meeting_card_rules.h"
#include "core/meetings/meeting_day_group.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/routing/route_paths.h"
#include "core/session/import_failures.h"
#include "core/session/meeting_controller.h"
#include "features/home/logic/home_host.h"
#include "features/home/logic/home_page_rules.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kLogTag = QStringLiteral("home");

// The list the page draws: a reload keeps the list it replaces on screen,
// a failed load shows none (so no banner stands on stale data).
QList<Meeting> shownMeetings(const AsyncValue<QList<Meeting>>& state)
{
    // An error with a reload in flight still shows any earlier value; only a settled error clears
    // the list.
    if (state.hasError() && !state.isLoading())
        return {};
    if (const QList<Meeting>* meetings = state.valueOrNull())
        return *meetings;
    return {};
}

HomeServices servicesOf(ProviderContainer& container)
{
    return {container.controller(meetingsListProvider), container.controller(meetingControllerProvider),
            container.read(importFailureReasonsProvider)};
}

} // namespace

std::unique_ptr<HomeController> composeHomeController(ProviderContainer& container, HomeHost& host)
{
    return std::make_unique<HomeController>(servicesOf(container), host);
}

// A null clock is replaced by the event-loop clock.
HomeController::HomeController(HomeServices services, HomeHost& host, std::unique_ptr<Clock> clock)
    : StateController(HomeViewState{})
    , m_services(std::move(services))
    , m_host(host)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
{
    connect(m_services.list.get(), &ControllerBase::stateChanged, this, &HomeController::render);
    connect(m_services.live.get(), &ControllerBase::stateChanged, this, &HomeController::render);
    // Rendered once here so the state is complete before either service first emits stateChanged.
    render();
}

HomeController::~HomeController() = default;

std::optional<QString> HomeController::currentRecordingId() const
{
    return m_services.live->state().currentRecordingId;
}

void HomeController::render()
{
    const QDateTime now = m_clock->now();
    const AsyncValue<QList<Meeting>> list = m_services.list->state();
    const QList<Meeting> meetings = shownMeetings(list);
    const std::optional<QString> current = currentRecordingId();

    // Starts from the current state so dismissedRecoveryIds and recoveryBusyId carry over; every
    // other shown field is recomputed below.
    HomeViewState next = state();
    next.greeting = homeGreeting(now.time().hour());
    next.date = homeDateString(now.date());
    next.recovery = recoveryBannerMeeting(meetings, current, next.dismissedRecoveryIds);
    next.recent.clear();
    // Loading is checked before error, so a retry after a failure shows the loading body rather
    // than the error.
    if (list.isLoading()) {
        next.recentBody = HomeRecentBody::loading;
    } else if (list.hasError()) {
        next.recentBody = HomeRecentBody::error;
    } else {
        const QList<Meeting> recent = recentMeetings(meetings);
        next.recentBody = recent.isEmpty() ? HomeRecentBody::empty : HomeRecentBody::list;
        // The grouping yields headings and meeting rows in one sequence; a heading becomes a row
        // with only header set.
        for (const MeetingListItem& item : groupMeetingsByDay(recent, now)) {
            if (const auto* header = std::get_if<MeetingGroupHeader>(&item)) {
                HomeRecentRow heading;
                heading.header = header->label;
                next.recent.append(std::move(heading));
                continue;
            }
            const Meeting& meeting = std::get<MeetingRow>(item).meeting;
            next.recent.append(HomeRecentRow{.header = std::nullopt,
                                             .meeting = meeting,
                                             .isCurrentRecording = isCurrentRecording(meeting, current),
                                             .importFailureReason = m_services.importFailures->reasonOf(meeting.id)});
        }
    }
    setState(std::move(next));
}

void HomeController::opened()
{
    // Loads only when the list says it needs to, so coming back to the page does not refetch a
    // list already held.
    if (m_services.list->needsLoad())
        spawn(m_services.list->load());
}

void HomeController::reload()
{
    spawn(m_services.list->load());
}

void HomeController::openMeeting(const Meeting& meeting)
{
    const MeetingOpenKind kind = meetingOpenKind(meeting, currentRecordingId());
    if (kind == MeetingOpenKind::recoveryDialog) {
        // The meetings page offers the recovery of an orphan.
        m_host.go(QString::fromLatin1(kMeetingsRoute));
        return;
    }
    // A false return means no screen could open the meeting, so the user gets an error instead.
    if (m_host.openMeetingScreen(kind, meeting))
        return;
    cfWarn(kLogTag, QStringLiteral("open refused: unusable meeting id"));
    m_host.showError(QStringLiteral("无法打开该会议"));
}

void HomeController::dismissRecovery(const QString& meetingId)
{
    HomeViewState next = state();
    // render then recomputes the banner, which hides while the first open recording's id is in
    // this set.
    next.dismissedRecoveryIds.insert(meetingId);
    setState(std::move(next));
    render();
}

void HomeController::setRecoveryBusy(const QString& meetingId, bool busy)
{
    HomeViewState next = state();
    // Clearing only undoes the mark of the same meeting, so a late false for another meeting
    // leaves the current mark in place.
    if (busy)
        next.recoveryBusyId = meetingId;
    else if (next.recoveryBusyId == meetingId)
        next.recoveryBusyId.reset();
    setState(std::move(next));
}

QCoro::Task<void> HomeController::tapRecovery()
{
    const std::optional<Meeting> shown = state().recovery;
    // Returns at once when no banner shows, its meeting's action already runs, or an earlier tap
    // is still reloading.
    if (!shown || state().recoveryBusyId == shown->id || m_tapRunning)
        co_return;
    m_tapRunning = true;
    // The controller may be destroyed during the load. The QPointer detects that, and the list is
    // held by shared_ptr so the awaited load keeps its owner.
    const QPointer<HomeController> self(this);
    const std::shared_ptr<MeetingsListController> list = m_services.list;
    co_await list->load();
    if (!self)
        co_return;
    // Cleared before the dialog opens, so a second tap is blocked only during the reload.
    m_tapRunning = false;
    // Keeps the banner's copy when the reload has no value or no longer lists the meeting.
    Meeting meeting = *shown;
    // Held here: the list it points into lives as long as the value read.
    const AsyncValue<QList<Meeting>> loaded = list->state();
    if (const QList<Meeting>* reloaded = loaded.valueOrNull()) {
        for (const Meeting& candidate : *reloaded) {
            if (candidate.id == shown->id) {
                meeting = candidate;
                break;
            }
        }
    }
    // The reload may have taken the banner away (the meeting no longer
    // records, or is gone); the dialog still opens, with what the reload
    // says. Only this run's own meeting is refused: archiving it would
    // abort the meeting being recorded now.
    if (isCurrentMeeting(meeting, currentRecordingId())) {
        m_host.showInfo(QStringLiteral("这场会议正在进行中，无需恢复"));
        co_return;
    }
    // Awaited so tapRecovery completes only after the dialog and its core calls are done.
    QCoro::Task<void> offering = m_host.offerRecovery(std::move(meeting));
    co_await offering;
}

} // namespace cf
