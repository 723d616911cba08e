/*
 * Runs the meetings page. It gathers the list holder, the live meeting controller, the import
 * failure reasons and the meeting service, and listens to the list and live states. On each change
 * it pushes meetings, failure reasons and the current recording id into its MeetingListModel and
 * picks the loading, error, empty or list body. Card actions look the meeting up in the model by
 * id and hand dialogs and screens to the host. After each await, they check that the controller
 * and the card still exist before going on.
 */
#include "features/library/logic/meetings_page_controller.h"

#include <utility>

#include <QHash>
#include <QPointer>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meeting_card_rules.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/services/meeting_service.h"
#include "core/session/import_failures.h"
#include "core/session/meeting_controller.h"
#include "core/stats/stats.h"
#include "features/library/logic/meeting_list_model.h"
#include "features/library/logic/meetings_page_host.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kLogTag = QStringLiteral("meetings");

// Rethrows the failure to sort it: a CfException supplies its own user message, and anything else
// gets the generic retry text.
QString loadErrorText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CfException& error) {
        return error.userMessage();
    } catch (...) {
        return QStringLiteral("加载失败，请重试");
    }
}

// Uses the same rethrow test, so that render logs only failures that are not CfExceptions.
bool isCfException(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CfException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Builds dialog button keys from the meeting id and the button name. For example, id 42 and
// "cancel" give "meetings-item-42-delete-cancel".
QString deleteDialogKey(const QString& meetingId, const char* button)
{
    return QStringLiteral("meetings-item-%1-delete-%2").arg(meetingId, QString::fromLatin1(button));
}

MeetingsPageServices servicesOf(ProviderContainer& container)
{
    MeetingsPageServices services;
    services.list = container.controller(meetingsListProvider);
    services.live = container.controller(meetingControllerProvider);
    services.importFailures = container.read(importFailureReasonsProvider);
    // Only the meeting service read is guarded. Its failure is kept in unavailable so the page can
    // still be built, while a throw from any of the three reads above leaves
    // composeMeetingsPageController.
    try {
        services.meetings = container.read(meetingServiceProvider);
    } catch (...) {
        services.unavailable = std::current_exception();
    }
    return services;
}

} // namespace

std::unique_ptr<MeetingsPageController> composeMeetingsPageController(ProviderContainer& container,
                                                                      MeetingsPageHost& host)
{
    return std::make_unique<MeetingsPageController>(servicesOf(container), host);
}

MeetingsPageController::MeetingsPageController(MeetingsPageServices services, MeetingsPageHost& host)
    : StateController(MeetingsPageViewState{})
    , m_services(std::move(services))
    , m_host(host)
    , m_model(new MeetingListModel(this))
{
    // list and live are dereferenced without checks, so both must be non-null. Both renders also
    // run once below, so the model and view state reflect the holders before any change signal
    // arrives.
    connect(m_services.list.get(), &ControllerBase::stateChanged, this, &MeetingsPageController::render);
    connect(m_services.live.get(), &ControllerBase::stateChanged, this,
            &MeetingsPageController::renderCurrentRecording);
    renderCurrentRecording();
    render();
}

MeetingsPageController::~MeetingsPageController() = default;

std::optional<QString> MeetingsPageController::currentRecordingId() const
{
    return m_services.live->state().currentRecordingId;
}

void MeetingsPageController::renderCurrentRecording()
{
    m_model->setCurrentRecordingId(currentRecordingId());
}

void MeetingsPageController::render()
{
    // The cards are refreshed whenever a value is held, even while loading or after an error, so
    // the last rows stay in the model during a reload.
    const AsyncValue<QList<Meeting>> list = m_services.list->state();
    if (const QList<Meeting>* meetings = list.valueOrNull()) {
        QHash<QString, QString> reasons;
        for (const Meeting& meeting : *meetings) {
            // Reasons are collected only for failed imports that have a recorded reason. They are
            // set before the meetings, so rows replaced by setMeetings already see the new
            // reasons.
            if (!isFailedImport(meeting))
                continue;
            if (const std::optional<QString> reason = m_services.importFailures->reasonOf(meeting.id))
                reasons.insert(meeting.id, *reason);
        }
        m_model->setImportFailureReasons(reasons);
        m_model->setMeetings(*meetings);
    }
    MeetingsPageViewState next;
    // Loading takes precedence over an error, and an error over the held value. An absent or empty
    // list shows the empty body.
    if (list.isLoading()) {
        next.body = MeetingsPageBody::loading;
    } else if (list.hasError()) {
        const std::exception_ptr failure = list.error();
        // The same exception_ptr is logged only once across renders. A CfException is never logged
        // and only shows its user message.
        if (failure != m_loggedError && !isCfException(failure))
            cfError(kLogTag, QStringLiteral("list load error: ") + thrownText(failure));
        m_loggedError = failure;
        next.body = MeetingsPageBody::error;
        next.errorText = loadErrorText(failure);
    } else if (!list.hasValue() || list.value().isEmpty()) {
        next.body = MeetingsPageBody::empty;
    } else {
        next.body = MeetingsPageBody::list;
    }
    setState(std::move(next));
}

void MeetingsPageController::opened()
{
    // A load starts only when needsLoad reports that one is due. spawn runs the task without this
    // call waiting for it.
    if (m_services.list->needsLoad())
        spawn(m_services.list->load());
}

QCoro::Task<void> MeetingsPageController::reload()
{
    // The shared_ptr is copied into the coroutine frame, so the list controller stays alive until
    // the load finishes even if this controller is destroyed first.
    const std::shared_ptr<MeetingsListController> list = m_services.list;
    co_await list->load();
}

void MeetingsPageController::openMeeting(const QString& meetingId)
{
    const Meeting* shown = m_model->meetingWithId(meetingId);
    if (!shown)
        return;
    // The meeting is copied out of the model, so the host calls below work on a value that does
    // not depend on the model's rows.
    const Meeting meeting = *shown;
    const MeetingOpenKind kind = meetingOpenKind(meeting, m_model->currentRecordingId());
    // An interrupted recording opens the recovery dialog without busy marking. Every other kind
    // goes to the host's screen, and a refusal there is logged and shown as an error.
    if (kind == MeetingOpenKind::recoveryDialog) {
        spawn(m_host.offerRecovery(meeting, false));
        return;
    }
    if (m_host.openMeetingScreen(kind, meeting))
        return;
    cfWarn(kLogTag, QStringLiteral("open refused: unusable meeting id"));
    m_host.showError(QStringLiteral("无法打开该会议"));
}

QCoro::Task<void> MeetingsPageController::resumeMeeting(QString meetingId)
{
    const Meeting* shown = m_model->meetingWithId(meetingId);
    // Does nothing for an unlisted card or for one already resuming. The busy flag itself is set
    // through setResumeBusy.
    if (!shown || m_model->isResumeBusy(meetingId))
        co_return;
    QCoro::Task<void> offering = m_host.offerRecovery(*shown, true);
    co_await offering;
}

void MeetingsPageController::setResumeBusy(const QString& meetingId, bool busy)
{
    m_model->setResumeBusy(meetingId, busy);
}

QCoro::Task<void> MeetingsPageController::deleteMeeting(QString meetingId)
{
    const Meeting* shown = m_model->meetingWithId(meetingId);
    // Before asking, the card must be listed, not already deleting, and allowed by
    // canDeleteMeeting given the current recording id.
    if (!shown || m_model->isDeleteBusy(meetingId) || !canDeleteMeeting(*shown, currentRecordingId()))
        co_return;
    const Meeting meeting = *shown;
    // self turns null if this controller is destroyed while the dialog is open. Each step after an
    // await checks it before touching any member.
    const QPointer<MeetingsPageController> self(this);
    QCoro::Task<bool> asking = m_host.confirmDelete(
        MeetingsDeleteQuestion{QStringLiteral("删除会议"), deleteMeetingMessage(meeting), QStringLiteral("删除"),
                               deleteDialogKey(meeting.id, "cancel"), deleteDialogKey(meeting.id, "confirm")});
    const bool confirmed = co_await asking;
    // A cancel, a destroyed controller, or a card gone from the list ends the delete without any
    // message.
    if (!confirmed || !self || !m_model->hasMeeting(meetingId))
        co_return;
    // The meeting may have become current while the dialog was open.
    if (!canDeleteMeeting(meeting, currentRecordingId())) {
        m_host.showError(QStringLiteral("请先结束会议"));
        co_return;
    }
    // Without a meeting service, the stored failure is thrown out of this coroutine to whoever
    // awaits it.
    if (m_services.unavailable)
        std::rethrow_exception(m_services.unavailable);
    // Busy is set only after every check passes, so no early return above leaves a card busy. The
    // service pointer is copied, so it outlives the await.
    m_model->setDeleteBusy(meetingId, true);
    const std::shared_ptr<const MeetingService> service = m_services.meetings;
    const Result<void> deleted = co_await service->deleteMeeting(meetingId);
    // A reload during the await may have removed the card. In that case setMeetings already
    // dropped its busy flag, and nothing more is done.
    if (!self || !m_model->hasMeeting(meetingId))
        co_return;
    // On failure the error is logged and shown, and clearing busy makes the card deletable again.
    if (const Fail* failure = deleted.failure()) {
        cfWarn(kLogTag, QStringLiteral("delete failed"), failure->error().toString());
        m_host.showError(QStringLiteral("删除失败：") + failure->error().userMessage());
        m_model->setDeleteBusy(meetingId, false);
        co_return;
    }
    Stats::log(QStringLiteral("meeting_deleted"), {{QStringLiteral("phase"), meetingDeletedPhase(meeting.status)}});
    // On success the list reloads in the background and busy is cleared right away; the card stays
    // shown until that reload drops it.
    spawn(m_services.list->load());
    m_model->setDeleteBusy(meetingId, false);
}

bool MeetingsPageController::offersRename(const QString& meetingId) const
{
    const Meeting* meeting = m_model->meetingWithId(meetingId);
    // Returns false for an unlisted id; otherwise hasRenameMenu decides from the meeting's status.
    return meeting && hasRenameMenu(meeting->status);
}

QCoro::Task<void> MeetingsPageController::renameMeeting(QString meetingId)
{
    const Meeting* meeting = m_model->meetingWithId(meetingId);
    if (!meeting)
        co_return;
    // The host's task is named before it is awaited, as in the other actions here.
    QCoro::Task<void> renaming = m_host.rename(*meeting);
    co_await renaming;
}

} // namespace cf
