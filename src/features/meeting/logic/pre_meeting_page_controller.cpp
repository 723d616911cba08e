/*
 * Holds the pre-meeting page's view state (draft id and the loading, saving, converting and
 * materials-failed flags) through StateController updates, and turns the page's fields into a
 * draft save or a meeting start. Fields are read through the host into the shared form controller,
 * so a save and a start send the same PreMeetingForm. Draft loads, saves and starts are coroutines
 * that keep a QPointer to the controller and check after each await that it still exists and is
 * shown. Two counters reject stale async work: the load generation lets only the newest load clear
 * loadingDraft, and the form generation drops converted files picked for a form since switched
 * away. Statistics report each filled field once until a draft switch, save or start clears the
 * set.
 */
#include "features/meeting/logic/pre_meeting_page_controller.h"

#include <exception>
#include <utility>

#include <QPointer>

#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/format/rune_text.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/services/meeting_service.h"
#include "core/stats/stats.h"
#include "features/preparation/logic/material_service.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("pre-meeting");
// The one event name shared by the per-field reports of reportFormFilled and
// reportMaterialsSelected; the field goes in the "field" dimension.
const QString kFieldFilled = QStringLiteral("premeeting_field_filled");

// Turns a route constant into the QString the host's go expects, decoding it as Latin-1.
QString key(const char* text)
{
    return QString::fromLatin1(text);
}

// Only an empty string becomes nullopt; a whitespace-only role or agenda stays a value.
std::optional<QString> noneWhenEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Carries a stored material back into the form's input shape, so a loaded draft's materials are
// sent again by the next save.
PreMeetingMaterialInput inputOf(const PreMeetingMaterial& stored)
{
    return PreMeetingMaterialInput{stored.materialId, stored.fileName, stored.fileType, stored.markdownText};
}

} // namespace

// Both middle bounds are inclusive: 49 runes gives "lt_50", 50 and 200 give "50_200", 201 gives
// "gt_200".
QString agendaDepthBucket(int runes)
{
    if (runes < 50)
        return QStringLiteral("lt_50");
    if (runes <= 200)
        return QStringLiteral("50_200");
    return QStringLiteral("gt_200");
}

// 0 to 2 report their own number, 3 to 5 give "3_5", 6 or more give "gt_5"; reportFormFilled calls
// it only for a non-empty list.
QString participantCountBucket(qsizetype count)
{
    if (count <= 2)
        return QString::number(count);
    if (count <= 5)
        return QStringLiteral("3_5");
    return QStringLiteral("gt_5");
}

// 0 to 3 report their own number and 4 or more give "gt_3"; reportMaterialsSelected never calls it
// with 0.
QString materialCountBucket(qsizetype count)
{
    if (count <= 3)
        return QString::number(count);
    return QStringLiteral("gt_3");
}

// The initial state only carries the draft id; no load starts here, so loadingDraft stays false
// until loadDraft runs.
PreMeetingPageController::PreMeetingPageController(PreMeetingPageServices services, PreMeetingPageHost& host,
                                                   std::optional<QString> draftMeetingId, QObject* parent)
    : StateController(initialState(std::move(draftMeetingId)))
    , m_services(std::move(services))
    , m_host(host)
{
    // Parented after construction so that `parent` owns the controller, as
    // composePreMeetingPageController promises.
    setParent(parent);
}

PreMeetingPageController::~PreMeetingPageController() = default;

// The gate sees the page through the controller: shown-ness and both cloud-settings actions go to
// the host this controller holds.
bool PreMeetingPageController::GateHost::isShown() const
{
    return m_page.shown();
}

QCoro::Task<CloudOffChoice> PreMeetingPageController::GateHost::offerCloudSettings()
{
    return m_page.m_host.offerCloudSettings();
}

void PreMeetingPageController::GateHost::openCloudSettings()
{
    m_page.m_host.openCloudSettings();
}

PreMeetingPageViewState PreMeetingPageController::initialState(std::optional<QString> draftMeetingId)
{
    PreMeetingPageViewState initial;
    initial.draftMeetingId = std::move(draftMeetingId);
    return initial;
}


// Each coroutine below rechecks this after an await, since the page may have been hidden
// meanwhile.
bool PreMeetingPageController::shown() const
{
    return m_host.isShown();
}

void PreMeetingPageController::setMaterialsConverting(bool converting)
{
    update([&](PreMeetingPageViewState& s) { s.materialsConverting = converting; });
}

// The service pointer is copied out so the conversion keeps its service even if the controller is
// destroyed; the caller's `wanted` is combined with the form check so the conversion itself can
// stop once the form is switched or the controller is gone.
QCoro::Task<MaterialBatch> PreMeetingPageController::convertMaterials(QStringList paths, std::function<bool()> wanted)
{
    // The conversion may outlive this controller: it holds its service.
    const std::shared_ptr<const MaterialService> materials = m_services.materials;
    const QPointer<PreMeetingPageController> self(this);
    const std::uint64_t form = m_formGeneration;
    const auto sameForm = [self, form] { return self && self->m_formGeneration == form; };
    QCoro::Task<MaterialBatch> converting =
        materials->convertAll(std::move(paths), [wanted = std::move(wanted), sameForm] { return wanted() && sameForm(); });
    // After this await the controller may be gone; only `sameForm`, which goes through the
    // QPointer, touches it.
    MaterialBatch batch = co_await converting;
    // Files picked for the form shown before a switch of draft do not join
    // the draft shown now.
    if (!sameForm())
        batch.added.clear();
    co_return batch;
}

// The same id changes nothing. Otherwise the reported fields are cleared so the new draft's fields
// are counted again, the form generation is bumped so running conversions lose their files, and
// the materials failure is dropped; the caller then resets the form for no id or loads the draft
// for an id.
PreMeetingPageController::ParameterChange PreMeetingPageController::changeDraftMeetingId(const std::optional<QString>& id)
{
    if (id == state().draftMeetingId)
        return ParameterChange::none;
    m_reportedFields.clear();
    ++m_formGeneration;
    // Clearing loadingDraft for a new id is what lets the following loadDraft get past its early
    // return while the older load still runs.
    update([&](PreMeetingPageViewState& s) {
        s.draftMeetingId = id;
        s.materialsLoadFailed = false;
        // The new draft's load may start while an older one still runs;
        // the older one's result is dropped by its id check.
        if (id)
            s.loadingDraft = false;
    });
    return id ? ParameterChange::loadDraft : ParameterChange::resetForm;
}

// Empties the shared form and puts an empty title, agenda and participant list into the host's
// fields; the draft id is left as changeDraftMeetingId set it.
void PreMeetingPageController::resetForm()
{
    m_services.form->reset();
    m_host.showFields(QString(), QString(), {});
}

// The host's fields win over the form: each is written into the form first. Only the title is
// trimmed. Rows follow the names list: a missing role reads as an empty string and so becomes
// nullopt, and extra roles are ignored. Materials come from the form state only.
PreMeetingForm PreMeetingPageController::collectForm()
{
    const std::shared_ptr<PreMeetingFormController> form = m_services.form;
    const PreMeetingFieldTexts fields = m_host.fieldTexts();
    form->setTitle(fields.title.trimmed());
    form->setAgenda(fields.agenda);
    for (int index = 0; index < fields.names.size(); ++index) {
        form->setParticipantName(index, fields.names.at(index));
        form->setParticipantRole(index, noneWhenEmpty(fields.roles.value(index)));
    }
    const PreMeetingFormState& state = form->state();
    return PreMeetingForm{state.title, state.agenda,
                          std::make_shared<const QList<Participant>>(expandParticipantNames(state.participants)),
                          std::make_shared<const QList<PreMeetingMaterialInput>>(state.materials), draftMeetingId()};
}

void PreMeetingPageController::reportFormFilled(const PreMeetingForm& form)
{
    const auto& logStat = m_services.logStat;
    // Returns true only on a field's first report since the last clear, so the depth and count
    // statistics ride along with that first report only.
    const auto report = [&](const QString& field) {
        if (m_reportedFields.contains(field))
            return false;
        m_reportedFields.insert(field);
        logStat(kFieldFilled, {{QStringLiteral("field"), field}});
        return true;
    };
    if (!form.title.isEmpty())
        report(QStringLiteral("title"));
    // An agenda of only spaces counts as not filled; its length is bucketed by runes, not by
    // UTF-16 units.
    if (!form.agenda.trimmed().isEmpty() && report(QStringLiteral("agenda"))) {
        logStat(QStringLiteral("premeeting_agenda_depth"),
                {{QStringLiteral("len"), agendaDepthBucket(static_cast<int>(runeCount(form.agenda)))}});
    }
    if (!form.participants->isEmpty() && report(QStringLiteral("participants"))) {
        logStat(QStringLiteral("premeeting_participant_count"),
                {{QStringLiteral("cnt"), participantCountBucket(form.participants->size())}});
    }
    reportMaterialsSelected();
}

void PreMeetingPageController::reportMaterialsSelected()
{
    // A copy of the services is used; zero materials or an already reported "materials" field logs
    // nothing.
    const PreMeetingPageServices services = m_services;
    const qsizetype count = services.form->state().materials.size();
    const QString field = QStringLiteral("materials");
    if (count == 0 || m_reportedFields.contains(field))
        return;
    m_reportedFields.insert(field);
    services.logStat(kFieldFilled, {{QStringLiteral("field"), field}});
    services.logStat(QStringLiteral("premeeting_material_count"), {{QStringLiteral("cnt"), materialCountBucket(count)}});
}

// A load overtaken by a newer one (its generation smaller) leaves loadingDraft to the newer one.
void PreMeetingPageController::finishLoad(std::uint64_t generation)
{
    if (generation != m_loadGeneration)
        return;
    update([](PreMeetingPageViewState& s) { s.loadingDraft = false; });
}

QCoro::Task<void> PreMeetingPageController::loadDraft(QString id)
{
    // A second load while one runs is a no-op; a draft switch clears the flag first so the new
    // draft's load can start.
    if (loadingDraft())
        co_return;
    const std::uint64_t generation = ++m_loadGeneration;
    update([](PreMeetingPageViewState& s) { s.loadingDraft = true; });

    const QPointer<PreMeetingPageController> self(this);
    const PreMeetingPageServices services = m_services;
    // Alive, shown and still on this draft id; the captured locals live in the coroutine frame, so
    // these lambdas stay valid across awaits.
    const auto current = [&] { return self && self->shown() && self->draftMeetingId() == id; };
    // Goes through the QPointer, so a load that outlives its controller clears nothing.
    const auto done = [&] {
        if (self)
            self->finishLoad(generation);
    };
    try {
        // The draft is found by reloading the whole meetings list and searching it, not by a
        // single lookup.
        QCoro::Task<void> listing = services.meetingsList->load();
        co_await listing;
        if (!current()) {
            done();
            co_return;
        }
        const AsyncValue<QList<Meeting>> meetings = services.meetingsList->state();
        if (meetings.hasError()) {
            cfWarn(kTag, QStringLiteral("会议列表加载失败（草稿回显中止）: ") + describeErr(meetings.error()));
            // Reached only after current() held, so the controller and its host are still there.
            m_host.notify(QStringLiteral("会议列表加载失败，请重试"), PreMeetingNotice::error);
            done();
            co_return;
        }
        std::optional<Meeting> draft;
        if (const QList<Meeting>* list = meetings.valueOrNull()) {
            for (const Meeting& meeting : *list) {
                if (meeting.id == id) {
                    draft = meeting;
                    break;
                }
            }
        }
        // A draft missing from the list leaves the form as it was and only notifies.
        if (!draft) {
            cfWarn(kTag, QStringLiteral("草稿不存在或已失效: ") + id);
            m_host.notify(QStringLiteral("草稿不存在或已失效"), PreMeetingNotice::info);
            done();
            co_return;
        }
        const QList<Participant> participants = draft->participants.value_or(QList<Participant>());

        QList<PreMeetingMaterialInput> materials;
        QCoro::Task<Result<QList<PreMeetingMaterial>>> reading = services.materials->listStored(id);
        const Result<QList<PreMeetingMaterial>> stored = co_await reading;
        // A failed read still fills the form with title, agenda and participants, but with no
        // materials; the flag set below then blocks saving and starting, so a save cannot replace
        // the stored materials with none.
        const bool materialsFailed = !stored.isSuccess();
        if (const Fail* failure = stored.failure()) {
            cfWarn(kTag, QStringLiteral("draft 材料读回失败（阻断覆盖操作待重试）: ") + describeFailure(*failure));
        } else {
            for (const PreMeetingMaterial& material : stored.success()->value())
                materials.append(inputOf(material));
        }
        // Checked again because the materials read suspended the load.
        if (!current()) {
            done();
            co_return;
        }
        // The failure flag is published before the form and fields are filled, so no save can
        // start from a half-loaded form.
        update([&](PreMeetingPageViewState& s) { s.materialsLoadFailed = materialsFailed; });
        services.form->loadDraft(draft->agenda, materials, participants, draft->title);
        m_host.showFields(draft->title, draft->agenda.value_or(QString()), participants);
        finishLoad(generation);
        if (!materialsFailed) {
            m_host.notify(QStringLiteral("已加载暂存的会前信息"), PreMeetingNotice::info);
        } else {
            // The retry bar's action reloads this id through retryDraftLoad.
            m_retryDraftId = id;
            m_host.notifyErrorWithRetry(QStringLiteral("草稿材料读取失败，已阻止保存以防覆盖"));
        }
    } catch (...) {
        done();
        throw;
    }
}

// No remembered id means nothing to retry; a load already running makes the retry a no-op through
// loadDraft's own check.
QCoro::Task<void> PreMeetingPageController::retryDraftLoad()
{
    if (!m_retryDraftId)
        co_return;
    co_await loadDraft(*m_retryDraftId);
}

void PreMeetingPageController::setSaving(bool saving)
{
    update([&](PreMeetingPageViewState& s) { s.savingDraft = saving; });
}

QCoro::Task<void> PreMeetingPageController::saveDraft()
{
    // Blocked while saving, so a second click does nothing, and while loading, which would save
    // the previous form over the draft.
    if (savingDraft() || loadingDraft())
        co_return;
    if (materialsLoadFailed()) {
        m_host.notify(QStringLiteral("材料读取失败，请重试加载成功后再保存（防覆盖已有材料）"), PreMeetingNotice::error);
        co_return;
    }
    // Set before the first await so that a repeated call returns at the top.
    setSaving(true);
    const QPointer<PreMeetingPageController> self(this);
    const PreMeetingPageServices services = m_services;
    const PreMeetingForm form = collectForm();
    reportFormFilled(form);

    // An empty agenda and an empty participant list are sent as nullopt; the materials list is
    // always sent, even empty.
    QCoro::Task<Result<QString>> saving = services.meetings->saveDraft(
        draftMeetingId(), form.title, noneWhenEmpty(form.agenda),
        form.participants->isEmpty() ? std::nullopt : std::optional(*form.participants), *form.materials);
    const Result<QString> saved = co_await saving;
    if (const Fail* failure = saved.failure()) {
        // The core's refusal says what went wrong; anything else gets the
        // plain request to try again.
        QString message;
        if (failure->isUnexpected()) {
            cfWarn(kTag, QStringLiteral("meetingSaveDraft failed"), failure->error().message());
            message = QStringLiteral("暂存失败，请重试");
        } else {
            cfWarn(kTag, QStringLiteral("meetingSaveDraft failed (ApiError)"), describeFailure(*failure));
            message = failure->error().userMessage();
        }
        // With the controller gone nothing is touched; otherwise the flag is cleared even when
        // hidden, and the notice only shows on a shown page.
        if (!self)
            co_return;
        setSaving(false);
        if (shown())
            m_host.notify(message, PreMeetingNotice::error);
        co_return;
    }
    // A success seen by a hidden page clears the flag but keeps the old draft id and navigates
    // nowhere.
    if (!self || !shown()) {
        if (self)
            setSaving(false);
        co_return;
    }
    const QString savedId = saved.success()->value();
    // The answered id replaces the draft id, so a later save targets the same draft.
    update([&](PreMeetingPageViewState& s) { s.draftMeetingId = savedId; });
    services.logStat(QStringLiteral("premeeting_draft_saved"), {});
    m_reportedFields.clear();
    // The list is reloaded before leaving, so the meetings page the user is sent to already holds
    // the draft.
    QCoro::Task<void> listing = services.meetingsList->load();
    co_await listing;
    if (!self || !shown()) {
        if (self)
            setSaving(false);
        co_return;
    }
    setSaving(false);
    // The outermost host's bar survives the page that the following navigation leaves.
    m_host.notifyAboveAll(QStringLiteral("已暂存，可在会议记录中找到"));
    m_host.go(key(kMeetingsRoute));
}

QCoro::Task<void> PreMeetingPageController::enterMeeting()
{
    // The same preconditions as saveDraft, for the same reasons.
    if (savingDraft() || loadingDraft())
        co_return;
    if (materialsLoadFailed()) {
        m_host.notify(QStringLiteral("材料读取失败，请重试加载成功后再开始会议（防覆盖已有材料）"),
                      PreMeetingNotice::error);
        co_return;
    }
    const QPointer<PreMeetingPageController> self(this);
    const PreMeetingPageServices services = m_services;
    const PreMeetingForm form = collectForm();
    reportFormFilled(form);
    const auto gone = [&] { return !self || !self->shown(); };

    // The switch before the recording consent: with the cloud features off
    // the meeting only records, and the user learns it before being asked
    // about that recording.
    StartGate gate;
    // Set true, so both a local-only pass and a cloud pass lead on to the start below.
    gate.localStartAllowed = true;
    gate.consents = [self, services](bool cloudOn) -> QCoro::Task<bool> {
        const auto left = [&] { return !self || !self->shown(); };
        // With the cloud off only a log line differs; the consent flow is the same.
        if (!cloudOn)
            cfInfo(kTag, QStringLiteral("云端功能已关闭，用户选择仍然开始：本场会议仅本地录音，不启动实时转写"));
        QCoro::Task<Result<std::optional<QString>>> readingConsent =
            services.preferences->readStored(settings::recordingConsent);
        const Result<std::optional<QString>> consent = co_await readingConsent;
        if (left())
            co_return false;
        // Any stored answer, even one of neither form, was given: only none asks.
        const bool answered = consent.isSuccess() && consent.success()->value().has_value();
        // A failed read counts as not answered, so the dialog is shown again.
        if (!answered) {
            QCoro::Task<RecordingConsentAnswer> asking = self->m_host.askRecordingConsent();
            const RecordingConsentAnswer answer = co_await asking;
            if (left())
                co_return false;
            std::optional<Fail> failedWrite;
            // A dismissed dialog writes nothing and the start goes on; agreeing stores consent
            // true and turns recording on, denying stores consent false and leaves the recording
            // switch as stored.
            if (answer != RecordingConsentAnswer::dismissed) {
                const bool agreed = answer == RecordingConsentAnswer::agree;
                QCoro::Task<Result<void>> storingConsent = services.preferences->write(settings::recordingConsent, agreed);
                const Result<void> storedConsent = co_await storingConsent;
                if (const Fail* failure = storedConsent.failure())
                    failedWrite = *failure;
                if (agreed) {
                    QCoro::Task<Result<void>> storingEnabled = services.preferences->write(settings::recordingEnabled, true);
                    const Result<void> storedEnabled = co_await storingEnabled;
                    // Only the first failed write is shown.
                    if (const Fail* failure = storedEnabled.failure(); failure && !failedWrite)
                        failedWrite = *failure;
                }
            }
            if (left())
                co_return false;
            // The meeting starts all the same: the choice holds for this session.
            if (failedWrite) {
                self->m_host.notify(
                    QStringLiteral("录音设置保存失败，重启后可能回退：") + failedWrite->error().userMessage(),
                    PreMeetingNotice::error);
            }
        }
        // The stored switch reaches whoever shows it (the settings), for this
        // session; none stored or a failed read changes nothing.
        QCoro::Task<Result<bool>> sharingEnabled = services.preferences->readAndShare(settings::recordingEnabled);
        co_await sharingEnabled;
        // The gate's answer is true only if the page is still shown after the last await.
        co_return !left();
    };
    QCoro::Task<StartGatePass> passing = passStartGate(services.cloud, self.data(), m_gateHost, std::move(gate));
    const StartGatePass pass = co_await passing;
    // Cancelling or going to the settings logs that nothing started; a stopped gate returns
    // silently; only localOnly and cloud start the meeting.
    switch (pass) {
    case StartGatePass::cancelled:
    case StartGatePass::toSettings:
        cfInfo(kTag, QStringLiteral("云端功能已关闭，本次会议未启动"));
        co_return;
    case StartGatePass::stopped:
        co_return;
    case StartGatePass::localOnly:
    case StartGatePass::cloud:
        break;
    }
    // The gate suspended enterMeeting, so the page may have gone meanwhile.
    if (gone())
        co_return;
    m_reportedFields.clear();
    // The meeting page gets its own copy of the form together with the pass, which decides whether
    // the meeting transcribes.
    m_host.go(key(kMeetingRoute),
              MeetingEntry(MeetingEntryStart{std::make_shared<const PreMeetingForm>(form), pass}));
}

namespace {

// Services are read once from the container, while the form and the meetings list are its shared
// controllers, so the page and the meeting it starts see the same form.
PreMeetingPageServices servicesOf(ProviderContainer& container)
{
    PreMeetingPageServices services;
    services.meetings = container.read(meetingServiceProvider);
    services.materials = container.read(materialServiceProvider);
    services.cloud = container.read(cloudFeaturesServiceProvider);
    services.preferences = container.read(preferencesServiceProvider);
    services.form = container.controller(preMeetingFormProvider);
    services.meetingsList = container.controller(meetingsListProvider);
    // Events without dimensions go through Stats::log, events with dimensions through
    // Stats::logCount.
    services.logStat = [](const QString& event, const StatDimensions& dimensions) {
        if (dimensions.isEmpty())
            Stats::log(event);
        else
            Stats::logCount(event, dimensions);
    };
    return services;
}

} // namespace

PreMeetingPageController* composePreMeetingPageController(ProviderContainer& container, PreMeetingPageHost& host,
                                                          std::optional<QString> draftMeetingId, QObject* parent)
{
    return new PreMeetingPageController(servicesOf(container), host, std::move(draftMeetingId), parent);
}

} // namespace cf
