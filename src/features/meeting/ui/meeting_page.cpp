/*
 * Hosts the meeting screen. It builds the live model, then the view with callbacks that forward to
 * the controller or the live model, and then the controller with this page as its host. render
 * merges the controller's state and the live model's state into one set of view values and reruns
 * on either's stateChanged. The controller's dispatch is queued with a zero-delay timer, so it
 * runs after the constructor returns. Navigation marks the page as left before calling the router,
 * and the destructor destroys the controller first with rendering switched off.
 */
#include "features/meeting/ui/meeting_page.h"

#include <optional>
#include <utility>

#include <QTimer>
#include <QVBoxLayout>

#include "core/routing/route_paths.h"
#include "features/consent/ui/cloud_features_settings.h"
#include "features/consent/ui/sensitive_consent_dialog.h"
#include "features/meeting/logic/meeting_page_controller.h"
#include "features/meeting/logic/meeting_page_live_model.h"
#include "features/meeting/ui/meeting_page_view.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

MeetingPage::MeetingPage(ProviderContainer& container, Router* router, MeetingEntry entry, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
    , m_live(composeMeetingPageLiveModel(container))
{
    setObjectName(QStringLiteral("page-meeting"));
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);

    MeetingPageViewActions actions;
    // Goes through go, so the page is marked as left before routing.
    actions.back = [this] { go(QString::fromLatin1(kMeetingsRoute)); };
    actions.cancelStart = [this] {
        // The live model's transition is cancelled before leaving, not after.
        m_live->cancelTransition();
        go(QString::fromLatin1(kMeetingsRoute));
    };
    // The task is handed to spawn, so the click returns at once and its result is not awaited
    // here.
    actions.content.end = [this] { spawn(m_controller->endMeeting()); };
    actions.content.pause = [this] { spawn(m_controller->pauseMeeting()); };
    actions.content.toggleMic = [this] { spawn(m_live->toggleMicMute()); };
    actions.content.reconnect = [this] { spawn(m_live->reconnectNow()); };
    // Pushed: the meeting page stays under the settings and goes on.
    actions.content.openCloudSettings = [this] { openCloudFeaturesSettings(m_router); };
    // toggleKey and labelSpeaker return the controller's tasks so the view can await their
    // results.
    actions.content.toggleKey = [this](QString segmentId) { return m_controller->toggleKey(std::move(segmentId)); };
    actions.content.labelSpeaker = [this](QString meetingId, int speakerId, std::optional<QString> label) {
        return m_controller->labelSpeaker(std::move(meetingId), speakerId, std::move(label));
    };
    actions.content.resume = [this] {
        // Resume does nothing until the controller's state holds a meeting id.
        if (const std::optional<QString> meetingId = m_controller->state().meetingId)
            spawn(m_controller->resumeMeeting(*meetingId));
    };
    m_view = new MeetingPageView(composeLiveMeetingFeeds(container), std::move(actions), this);
    fill->addWidget(m_view);

    // The view's callbacks dereference m_controller only when they run, so none of them may fire
    // before this assignment.
    m_controller = composeMeetingPageController(container, std::move(entry), *this);
    connect(m_controller.get(), &MeetingPageController::stateChanged, this, &MeetingPage::render);
    connect(m_live.get(), &MeetingPageLiveModel::stateChanged, this, &MeetingPage::render);
    // The first render shows the controller's initial state before dispatch has run.
    render();

    // With this as the context object the call is dropped if the page is destroyed before the
    // event loop gets to it.
    QTimer::singleShot(0, this, [this] { m_controller->dispatch(); });
}

MeetingPage::~MeetingPage()
{
    // Set first so that any stateChanged emitted while the controller is destroyed makes render
    // return early and isShown report false.
    m_tearingDown = true;
    // The logic holds this page as its host: it goes first.
    m_controller.reset();
}

void MeetingPage::render()
{
    // The null check covers the time after the controller has been reset in the destructor.
    if (m_tearingDown || !m_controller)
        return;
    const MeetingPageViewState& page = m_controller->state();
    const MeetingPageLiveValues& meeting = m_live->state();
    MeetingPageViewValues values;
    values.entryError = page.entryError;
    values.starting = page.starting;
    values.statusText = page.statusText;
    values.content.meetingId = page.meetingId;
    values.content.busy = page.busy;
    values.content.isRecording = meeting.isRecording;
    values.content.isMeetingPaused = meeting.isMeetingPaused;
    values.content.isMicMuted = meeting.isMicMuted;
    values.content.degradedMessage = meeting.degradedMessage;
    values.content.recordingNotice = page.recordingNotice;
    values.content.startedAtMs = meeting.startedAtMs;
    values.content.liveTranscriptionOff = page.liveTranscriptionOff;
    m_view->setValues(values);
}

bool MeetingPage::isShown() const
{
    return !m_tearingDown && !m_left;
}

void MeetingPage::showInfo(const QString& message)
{
    AppSnackBar::show(this, message, AppSnackBarType::info);
}

void MeetingPage::showError(const QString& message)
{
    AppSnackBar::error(this, message);
}

QCoro::Task<bool> MeetingPage::confirm(QString title, QString message, QString confirmLabel, bool destructive)
{
    AppConfirmDialogOptions options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.confirmLabel = std::move(confirmLabel);
    options.isDestructive = destructive;
    // Nothing of this page is touched after the await: it may have gone meanwhile.
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
    // Only an outcome equal to true counts as confirmed; any other outcome yields false.
    co_return outcome == true;
}

QCoro::Task<bool> MeetingPage::askSensitiveConsent()
{
    // m_router.data() is null if the router has already been destroyed.
    return showSensitiveConsentNotice(this, m_router.data());
}

void MeetingPage::go(const QString& location, RouteArgument argument)
{
    // Without a router nothing happens and the page is not marked as left.
    if (!m_router)
        return;
    // The router lets the page go on a later turn; until then it is no longer on screen.
    m_left = true;
    m_router->go(location, std::move(argument));
}

bool MeetingPage::back()
{
    // When there is nothing to pop it returns false and leaves m_left unchanged, so the page still
    // counts as shown.
    if (!m_router || !m_router->canPop())
        return false;
    m_left = true;
    m_router->pop();
    return true;
}

} // namespace cf
