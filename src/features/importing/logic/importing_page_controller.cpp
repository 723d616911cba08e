/*
 * Drives the import page through the stages idle, selected, uploading, transcribing and failed. It
 * keeps them in ImportingPageViewState and answers the page's actions. A file is chosen through
 * the picker or a drop and the form is edited; confirmAndStart then passes the start gate and the
 * upload confirmation, after which an ImportRun does the core work and reports back through a
 * RunWatcher. Upload items, upload failures, the end of the terms lane and meeting-state events
 * move the stage on, and a periodic stale check fails an import that stays importing past the
 * limit. Across awaits, a QPointer to the controller and isShown() are rechecked before the state
 * is touched.
 */
#include "features/importing/logic/importing_page_controller.h"

#include <algorithm>
#include <utility>
#include <variant>

#include <QFileInfo>
#include <QPointer>

#include "core/consent/sensitive_consent_service.h"
#include "core/consent/start_gate.h"
#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "features/importing/logic/import_run.h"
#include "features/importing/logic/import_service.h"
#include "features/preparation/logic/material_service.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "features/terms/logic/hotword_assembly.h"
#include "features/terms/logic/hotword_service.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

// The same tag ImportService logs under, so the page's and the service's log lines share it.
const QString kTag = QStringLiteral("importing");

const QString kDefaultTitle = QStringLiteral("导入音视频");
const QString kStaleText = QStringLiteral("转写已超过 3 小时未完成，可能是网络中断或服务异常，可重新导入该文件");
const QString kUploadFailed = QStringLiteral("上传失败，请重试");
const QString kPickFailed = QStringLiteral("文件选择失败，请重试");
const QString kMaterialsBusy = QStringLiteral("材料正在处理中，请稍后再试");
const QString kPastMeetingsSubtitle = QStringLiteral("参考过往会议的常用词，人名和术语识别更准");
const QString kNotMedia = QStringLiteral("仅支持音视频文件，请检查文件格式");
const QString kEmptyFile = QStringLiteral("文件为空，无法导入");

// "code=<code>, message=<message>" for the core's errors, else the text form.
QString failureDetail(const Fail& failure)
{
    const CfException& error = failure.error();
    // Unexpected failures are logged by their message alone. The core's own errors also get the
    // wire code they were sent with.
    if (failure.isUnexpected())
        return error.message();
    return QStringLiteral("code=%1, message=%2").arg(error.sentWireCode(), error.message());
}

QString userTextOf(const Fail& failure, const QString& fallback)
{
    // Unexpected failures show the given fallback; the core's errors show their own user message.
    return failure.isUnexpected() ? fallback : failure.error().userMessage();
}

QString titleOrDefault(const QString& title)
{
    // An empty title, for example from a resumed meeting, is shown as kDefaultTitle.
    return title.isEmpty() ? kDefaultTitle : title;
}

std::optional<QString> nonEmpty(const QString& text)
{
    // Blank text becomes none, so the rune count and HotwordSources treat an empty field as
    // absent.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

ImportLaneState uploadLaneState(const ImportingPageViewState& s)
{
    return s.uploadDone ? ImportLaneState::done : ImportLaneState::inProgress;
}

QString uploadLaneStatus(const ImportingPageViewState& s)
{
    return s.uploadDone ? QStringLiteral("已完成") : uploadPercentText(s.uploadProgress);
}

ImportLaneState termsLaneState(const ImportingPageViewState& s)
{
    // Building outranks skipped. Once the lane has ended, a skipped extraction shows as pending
    // rather than done.
    if (s.termsBuilding)
        return ImportLaneState::inProgress;
    return s.termsSkipped ? ImportLaneState::pending : ImportLaneState::done;
}

QString termsLaneStatus(const ImportingPageViewState& s)
{
    if (s.termsBuilding)
        return QStringLiteral("构建中");
    return s.termsSkipped ? QStringLiteral("已跳过") : QStringLiteral("已完成");
}

QString termsLaneSubtitle(const ImportingPageViewState& s)
{
    // The skipped notice comes first. Otherwise the subtitle picked at start is used only when
    // enough text could be extracted; if not, the past-meetings subtitle is used.
    if (s.termsSkipped)
        return QStringLiteral("本场未能智能提取专属词，已填写的参会人与术语仍会辅助识别");
    if (s.termsUseExtraction)
        return s.termsSubtitle;
    return kPastMeetingsSubtitle;
}

QString failedTitle(const ImportingPageViewState& s)
{
    // A timeout outranks the upload flag. With the upload done, the failure is titled a
    // transcription failure; otherwise it is titled an import failure.
    if (s.timedOut)
        return QStringLiteral("转写超时");
    return s.uploadDone ? QStringLiteral("转写失败") : QStringLiteral("导入失败");
}

QString failedText(const ImportingPageViewState& s)
{
    return s.errorText.value_or(QStringLiteral("未知错误，请重试"));
}

QString retryLabel(const ImportingPageViewState& s)
{
    return s.timedOut ? QStringLiteral("重新导入") : QStringLiteral("重试");
}

bool offersCloudSettings(const ImportingPageViewState& s)
{
    // The cloud-settings action is offered only on a failed stage whose failure came from the
    // cloud switch.
    return s.stage == ImportStage::failed && s.cloudDisabled;
}

// The page as its import run sees it: reached only while it lives.
class ImportingPageController::RunWatcher final : public ImportRunWatcher {
public:
    // Holds only a QPointer, so the run may keep its shared watcher after the controller is
    // destroyed; present() then turns false. The methods other than present() and shown()
    // dereference m_page directly, and the run calls them only after one of those checks.
    explicit RunWatcher(QPointer<ImportingPageController> page) : m_page(std::move(page)) {}

    bool present() const override { return static_cast<bool>(m_page); }
    bool shown() const override { return m_page && m_page->isShown(); }
    // Records the run's id, then drops any subscription still held from an earlier run. The one
    // startImport stores next is then the only one that cancelUpload reaches.
    void identified(const QString& meetingId) override
    {
        m_page->update([&](ImportingPageViewState& s) { s.importMeetingId = meetingId; });
        m_page->cancelUpload();
    }
    void startFailed(const Fail& failure, const QString& step) override { m_page->failStart(failure, step); }
    void uploadItem(const QString& meetingId, const ImportProgress& item) override
    {
        m_page->onUploadItem(meetingId, item);
    }
    void uploadFailed(const Fail& failure) override { m_page->onUploadFailure(failure); }
    void termsSkipped() override
    {
        m_page->update([](ImportingPageViewState& s) { s.termsSkipped = true; });
    }
    void termsDone(const QString& meetingId) override { m_page->onTermsDone(meetingId); }

private:
    QPointer<ImportingPageController> m_page;
};

// A null clock is replaced by the event-loop clock.
ImportingPageController::ImportingPageController(ImportingPageServices services, ImportingPageHost& host,
                                                 std::optional<QString> routeMeetingId, std::unique_ptr<Clock> clock)
    : StateController(ImportingPageViewState{})
    , m_services(std::move(services))
    , m_host(host)
    , m_routeMeetingId(std::move(routeMeetingId))
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
{
}

ImportingPageController::~ImportingPageController()
{
    // Cancels the stored upload subscription, so its stream stops delivering to this page.
    cancelUpload();
}

std::unique_ptr<ImportingPageController> composeImportingPageController(ProviderContainer& container,
                                                                        ImportingPageHost& host,
                                                                        std::optional<QString> routeMeetingId,
                                                                        std::unique_ptr<Clock> clock)
{
    // The services are read once at composition. Only the meeting-state stream is listened to
    // afterwards.
    ImportingPageServices services{container.read(importServiceProvider), container.read(hotwordServiceProvider),
                                   container.read(materialServiceProvider),
                                   container.read(cloudFeaturesServiceProvider),
                                   container.read(sensitiveConsentServiceProvider)};
    auto controller = std::make_unique<ImportingPageController>(std::move(services), host, std::move(routeMeetingId),
                                                                std::move(clock));
    ImportingPageController* page = controller.get();
    // Loading, error and empty values are dropped. Only a settled MeetingState reaches
    // onMeetingState.
    container.listen(meetingStateStreamProvider, page,
                     [page](const std::optional<AsyncValue<MeetingState>>&, const AsyncValue<MeetingState>& next) {
                         if (next.isLoading() || next.hasError() || !next.hasValue())
                             return;
                         page->onMeetingState(next.value());
                     });
    return controller;
}

bool ImportingPageController::isShown() const
{
    return m_host.isShown();
}

QString ImportingPageController::importId() const
{
    // The id of a run started here wins over the route's id. With neither, the empty string makes
    // onMeetingState ignore every event.
    if (state().importMeetingId)
        return *state().importMeetingId;
    return m_routeMeetingId.value_or(QString());
}

void ImportingPageController::opened()
{
    // std::exchange makes the resume happen once. Every later call returns at once.
    if (std::exchange(m_opened, true))
        return;
    if (m_routeMeetingId && !m_routeMeetingId->isEmpty())
        spawn(resumeImporting(*m_routeMeetingId));
}

QCoro::Task<void> ImportingPageController::resumeImporting(QString meetingId)
{
    const QPointer<ImportingPageController> self(this);
    const std::shared_ptr<const ImportService> importing = m_services.importing;
    const Result<std::optional<Meeting>> looked = co_await importing->findMeeting(meetingId);
    if (const Fail* failure = looked.failure()) {
        cfError(kTag, QStringLiteral("resume listMeetings failed: ") + failureDetail(*failure));
        co_return;
    }
    // Checked after the failure branch, so a failed lookup is still logged when the page has gone.
    if (!self || !isShown())
        co_return;
    const std::optional<Meeting>& found = looked.success()->value();
    if (!found) {
        cfError(kTag, QStringLiteral("resume meeting not found: ") + meetingId);
        co_return;
    }
    const Meeting meeting = *found;
    // Ended goes straight to the meeting's post-meeting page. Importing becomes transcribing, or a
    // timed-out failure once it is past the stale limit. Aborted fails. Every other status leaves
    // the page as it is.
    switch (meeting.status) {
    case MeetingStatus::ended:
        m_host.go(QStringLiteral("/postmeeting/") + meetingId);
        break;
    case MeetingStatus::importing:
        // Example: with now at 20,000,000 ms and startedAtMs at 5,000,000 ms, 15,000,000 ms have
        // passed; the import times out only if that exceeds kImportStaleLimitMs.
        if (m_clock->now().toMSecsSinceEpoch() - meeting.startedAtMs > kImportStaleLimitMs) {
            update([&](ImportingPageViewState& s) {
                s.stage = ImportStage::failed;
                s.timedOut = true;
                s.errorText = kStaleText;
                s.fileName = titleOrDefault(meeting.title);
                s.importMeetingId = meetingId;
            });
            break;
        }
        update([&](ImportingPageViewState& s) {
            s.stage = ImportStage::transcribing;
            s.fileName = titleOrDefault(meeting.title);
            s.uploadDone = true;
            s.importMeetingId = meetingId;
        });
        // On resume the upload has already finished, so only the periodic stale check follows this
        // import; no subscription is held.
        startStaleCheckTimer(meetingId);
        break;
    case MeetingStatus::aborted:
        update([](ImportingPageViewState& s) {
            s.stage = ImportStage::failed;
            s.errorText = QStringLiteral("转写失败");
        });
        break;
    case MeetingStatus::recording:
    case MeetingStatus::planned:
    case MeetingStatus::archived:
    case MeetingStatus::paused:
        break;
    }
}

QCoro::Task<void> ImportingPageController::pickFile()
{
    // Picking is allowed only on an idle or selected page. busy also stops a second dialog from
    // opening while one is open.
    if (state().busy)
        co_return;
    if (state().stage != ImportStage::idle && state().stage != ImportStage::selected)
        co_return;
    const QPointer<ImportingPageController> self(this);
    update([](ImportingPageViewState& s) { s.busy = true; });
    const MediaFilePick pick = co_await m_host.pickMediaFile();
    // The QPointer is checked before state is touched. busy is then cleared even when the page is
    // hidden, so it never stays stuck.
    if (!self)
        co_return;
    update([](ImportingPageViewState& s) { s.busy = false; });
    if (!isShown())
        co_return;
    if (pick.failure) {
        cfError(kTag, QStringLiteral("media file picker failed: ") + *pick.failure);
        m_host.showError(kPickFailed);
        co_return;
    }
    const std::optional<PickedMediaFile>& picked = pick.file;
    // A pick with neither a failure nor a file ends silently.
    if (!picked)
        co_return;
    if (!picked->path) {
        cfError(kTag, QStringLiteral("picked file path is null: ") + picked->name);
        m_host.showError(kPickFailed);
        co_return;
    }
    // A name typed into the dialog passes its filter; it is refused here
    // rather than after the two confirmations of the start.
    if (!isAllowedMediaFileName(picked->name)) {
        m_host.showError(kNotMedia);
        co_return;
    }
    // A size of zero or less is refused as an empty file, before the file is selected.
    if (picked->size <= 0) {
        m_host.showError(kEmptyFile);
        co_return;
    }
    enterSelected(picked->name, *picked->path, picked->size);
}

void ImportingPageController::enterSelected(const QString& name, const QString& path, std::int64_t size)
{
    // Also clears the error and timeout of an earlier attempt, so the selected page shows none of
    // them.
    update([&](ImportingPageViewState& s) {
        s.stage = ImportStage::selected;
        s.filePath = path;
        s.fileName = name;
        s.fileSize = size;
        s.errorText.reset();
        s.timedOut = false;
    });
}

void ImportingPageController::setDragHovering(bool hovering)
{
    update([&](ImportingPageViewState& s) { s.dragHovering = hovering; });
}

QCoro::Task<void> ImportingPageController::onDrop(QList<DroppedItem> items)
{
    // Hovering ends on every drop, including one that is then ignored.
    setDragHovering(false);
    const ImportStage stage = state().stage;
    if (stage != ImportStage::idle && stage != ImportStage::selected)
        co_return;
    if (state().busy || items.isEmpty())
        co_return;
    const QPointer<ImportingPageController> self(this);
    const SplitDrop split = splitDroppedItems(items);
    // Only the first media file is taken. Example: three media files give ignoredMedia 2; one or
    // none give 0.
    const int ignoredMedia = std::max<int>(0, static_cast<int>(split.media.size()) - 1);
    // On a selected page, materials are converted first, and then any media replaces the chosen
    // file. On an idle page, materials are not converted but only counted into the notice.
    if (stage == ImportStage::selected) {
        if (!split.materialPaths.isEmpty())
            co_await convertDroppedMaterials(split.materialPaths);
        // self is rechecked because the page may have gone during the conversion.
        if (self && !split.media.isEmpty())
            co_await acceptDroppedMedia(split.media.front(), ignoredMedia);
        co_return;
    }
    if (split.media.isEmpty()) {
        m_host.showError(kNotMedia);
        co_return;
    }
    co_await acceptDroppedMedia(split.media.front(), ignoredMedia, static_cast<int>(split.materialPaths.size()));
}

QCoro::Task<void> ImportingPageController::acceptDroppedMedia(DroppedItem file, int ignoredMedia,
                                                              int ignoredMaterialCount)
{
    if (!isShown())
        co_return;
    update([](ImportingPageViewState& s) { s.busy = true; });
    // Example: two extra media files and no materials end the notice with "2" other files. When
    // materials were dropped, the media count is added only if at least one was ignored, and then
    // the materials hint follows.
    if (ignoredMedia > 0 || ignoredMaterialCount > 0) {
        QString text = QStringLiteral("一次仅支持导入一个音视频文件，已选择 %1").arg(file.name);
        if (ignoredMaterialCount == 0) {
            text += QStringLiteral("，忽略其余 %1 个文件").arg(ignoredMedia);
        } else {
            if (ignoredMedia >= 1)
                text += QStringLiteral("，忽略其余 %1 个音视频文件").arg(ignoredMedia);
            text += QStringLiteral("；%1 个材料文件可在选定音视频后再拖入添加").arg(ignoredMaterialCount);
        }
        m_host.showInfo(text);
    }
    const QFileInfo info(file.path);
    // A drop carries no size, so it is read from the file system. Anything that is not a readable
    // file is refused, and busy is reset first.
    if (!info.isFile() || !info.isReadable()) {
        update([](ImportingPageViewState& s) { s.busy = false; });
        cfError(kTag, QStringLiteral("read dropped file size failed: %1: %2")
                          .arg(file.path, QStringLiteral("not a readable file")));
        m_host.showError(QStringLiteral("文件读取失败，请重试"));
        co_return;
    }
    update([](ImportingPageViewState& s) { s.busy = false; });
    if (info.size() <= 0) {
        m_host.showError(kEmptyFile);
        co_return;
    }
    enterSelected(file.name, file.path, info.size());
}

QCoro::Task<void> ImportingPageController::convertDroppedMaterials(QStringList paths)
{
    // One conversion at a time. A drop during a conversion only shows the busy notice.
    if (state().materialsConverting) {
        m_host.showInfo(kMaterialsBusy);
        co_return;
    }
    const QPointer<ImportingPageController> self(this);
    setMaterialsConverting(true);
    // wanted lets the material service ask whether the page still lives and is shown.
    const std::function<bool()> wanted = [self] { return self && self->isShown(); };
    QCoro::Task<MaterialBatch> converting = convertMaterials(std::move(paths), wanted);
    const MaterialBatch batch = co_await converting;
    // Results for a page that has gone or is hidden are dropped.
    if (!self || !isShown())
        co_return;
    for (const PreMeetingMaterialInput& material : batch.added)
        addMaterial(material);
    // Each failure gets its own error. The summary shows as a success only when nothing failed,
    // and not at all when nothing was added.
    for (const MaterialFailure& failure : batch.failures)
        m_host.showError(failure.message);
    setMaterialsConverting(false);
    if (batch.added.isEmpty())
        co_return;
    if (batch.failures.isEmpty())
        m_host.showSuccess(batch.summary());
    else
        m_host.showInfo(batch.summary());
}

QCoro::Task<MaterialBatch> ImportingPageController::convertMaterials(QStringList paths, std::function<bool()> wanted)
{
    // The conversion may outlive this controller: it holds its service.
    const std::shared_ptr<const MaterialService> materials = m_services.materials;
    co_return co_await materials->convertAll(std::move(paths), std::move(wanted));
}

void ImportingPageController::setTitle(const QString& title)
{
    update([&](ImportingPageViewState& s) { s.title = title; });
}

void ImportingPageController::setAgenda(const QString& agenda)
{
    update([&](ImportingPageViewState& s) { s.agenda = agenda; });
}

void ImportingPageController::addParticipant()
{
    update([](ImportingPageViewState& s) {
        s.participantNames.push_back(QString());
        s.participantRoles.push_back(QString());
    });
}

void ImportingPageController::removeParticipant(int index)
{
    // Out-of-range indexes are ignored. Names and roles are parallel lists of equal length, so
    // both are edited together.
    if (index < 0 || index >= state().participantNames.size())
        return;
    update([&](ImportingPageViewState& s) {
        s.participantNames.removeAt(index);
        s.participantRoles.removeAt(index);
    });
}

void ImportingPageController::setParticipant(int index, const QString& name, const QString& role)
{
    if (index < 0 || index >= state().participantNames.size())
        return;
    update([&](ImportingPageViewState& s) {
        s.participantNames[index] = name;
        s.participantRoles[index] = role;
    });
}

void ImportingPageController::clearParticipants()
{
    update([](ImportingPageViewState& s) {
        s.participantNames.clear();
        s.participantRoles.clear();
    });
}

QList<Participant> ImportingPageController::collectParticipants() const
{
    QList<Participant> rows;
    // Rows pair names and roles by index, then expandParticipantNames expands them.
    for (qsizetype i = 0; i < state().participantNames.size(); ++i)
        rows.push_back({state().participantNames[i], state().participantRoles[i]});
    return expandParticipantNames(rows);
}

bool ImportingPageController::hasParticipantInput() const
{
    // Blank names, including whitespace-only ones, do not count as input.
    return std::any_of(state().participantNames.cbegin(), state().participantNames.cend(),
                       [](const QString& name) { return !name.trimmed().isEmpty(); });
}

void ImportingPageController::addMaterial(const PreMeetingMaterialInput& material)
{
    update([&](ImportingPageViewState& s) { s.materials.push_back(material); });
}

void ImportingPageController::removeMaterial(int index)
{
    if (index < 0 || index >= state().materials.size())
        return;
    update([&](ImportingPageViewState& s) { s.materials.removeAt(index); });
}

void ImportingPageController::setMaterialsConverting(bool converting)
{
    update([&](ImportingPageViewState& s) { s.materialsConverting = converting; });
}

QCoro::Task<void> ImportingPageController::cancelSelected()
{
    // Cancelling is refused while materials convert, because their results would otherwise be
    // added to a form that was just cleared.
    if (state().materialsConverting) {
        m_host.showInfo(kMaterialsBusy);
        co_return;
    }
    // The discard confirmation is asked only when something was entered. Title and agenda are
    // judged after trimming.
    const bool hasInput = !state().title.trimmed().isEmpty() || !state().agenda.trimmed().isEmpty()
                          || hasParticipantInput() || !state().materials.isEmpty();
    if (hasInput) {
        const QPointer<ImportingPageController> self(this);
        const bool confirmed = co_await m_host.confirmDiscardForm();
        if (!self || !isShown() || !confirmed)
            co_return;
    }
    // Returns to idle and clears the file and the whole form. The error and run fields are left as
    // they are.
    update([](ImportingPageViewState& s) {
        s.stage = ImportStage::idle;
        s.filePath.reset();
        s.fileName.reset();
        s.fileSize.reset();
        s.materials.clear();
        s.participantNames.clear();
        s.participantRoles.clear();
        s.title.clear();
        s.agenda.clear();
    });
}

QCoro::Task<void> ImportingPageController::confirmAndStart()
{
    // Needs a selected file with a path, a name and a size. busy stops a second start while the
    // first is still in its gates.
    if (state().busy || !state().filePath || !state().fileName || !state().fileSize)
        co_return;
    const QPointer<ImportingPageController> self(this);
    update([](ImportingPageViewState& s) { s.busy = true; });
    // The form is captured now, with title and agenda trimmed, so later edits do not reach this
    // run.
    co_await startImport(state().title.trimmed(), state().agenda.trimmed(), collectParticipants(), state().materials,
                         *state().fileName, *state().filePath, *state().fileSize);
    // busy is cleared once startImport returns, whether the import started, was refused or failed.
    if (self)
        update([](ImportingPageViewState& s) { s.busy = false; });
}

QCoro::Task<void> ImportingPageController::startImport(QString title, QString agenda, QList<Participant> participants,
                                                       QList<PreMeetingMaterialInput> materials, QString name,
                                                       QString path, std::int64_t size)
{
    const QPointer<ImportingPageController> self(this);
    const auto shown = [&] { return self && self->isShown(); };
    // The switch first: with cloud features off the consent would be asked
    // for an import that cannot run.
    StartGate gate;
    // Passes only when the consent service answers granted.
    gate.consents = [self, consentService = m_services.consent](bool) -> QCoro::Task<bool> {
        QCoro::Task<SensitiveConsentResult> consenting = ensureSensitiveConsent(consentService, self->m_host);
        co_return co_await consenting == SensitiveConsentResult::granted;
    };
    QCoro::Task<StartGatePass> passing = passStartGate(m_services.cloud, self.data(), m_host, std::move(gate));
    // Anything but the cloud pass, or a page hidden meanwhile, ends the start before the upload
    // confirmation is asked.
    if (co_await passing != StartGatePass::cloud || !shown())
        co_return;
    const bool confirmed = co_await m_host.confirmUpload();
    if (!shown() || !confirmed)
        co_return;

    // The rune count decides below whether the terms lane shows the extraction subtitle.
    const QString materialsMd = mergeMaterialsMd(materials);
    const int runes = hotwordExtractableRunes(nonEmpty(title), nonEmpty(agenda), nonEmpty(materialsMd));
    // The subtitle names the richest source present: materials, then agenda, then title.
    QString subtitle;
    if (!materials.isEmpty())
        subtitle = QStringLiteral("已结合会议材料，本场人名和术语会识别得更准");
    else if (!agenda.isEmpty())
        subtitle = QStringLiteral("已结合会议议程，本场人名和术语会识别得更准");
    else
        subtitle = QStringLiteral("已结合会议标题，本场人名和术语会识别得更准");
    // Resets every run field so nothing from an earlier attempt shows. filePath is cleared, while
    // the name and size stay for display.
    update([&](ImportingPageViewState& s) {
        s.fileName = name;
        s.fileSize = size;
        s.filePath.reset();
        s.stage = ImportStage::uploading;
        s.uploadProgress = 0;
        s.errorText.reset();
        s.termsBuilding = true;
        s.uploadDone = false;
        s.importMeetingId.reset();
        s.timedOut = false;
        s.cloudDisabled = false;
        s.termsUseExtraction = runes >= kHotwordExtractMinRunes;
        s.termsSkipped = false;
        s.termsSubtitle = subtitle;
    });

    // Named before the co_await: see src/platform/async/README.md.
    const ImportRun run(m_services.importing, m_services.hotwords);
    // meetingId is left empty for the run to fill in.
    ImportUpload upload{path, QString(), title, agenda, participants, materials};
    HotwordSources sources{nonEmpty(title), nonEmpty(agenda), participantNamesOf(participants), nonEmpty(materialsMd)};
    // The watcher holds only a QPointer, so the run's reports stop reaching this controller once
    // it is destroyed.
    std::shared_ptr<ImportRunWatcher> watcher = std::make_shared<RunWatcher>(self);
    QCoro::Task<std::optional<StreamSubscription>> running =
        run.start(std::move(upload), std::move(sources), std::move(watcher));
    const std::optional<StreamSubscription> subscription = co_await running;
    // A subscription returned after the controller was destroyed is not stored. The run itself
    // cancels one whose page went before it started.
    if (subscription && self)
        m_uploadSubscription = *subscription;
}

void ImportingPageController::onUploadItem(const QString& meetingId, const ImportProgress& item)
{
    if (!isShown())
        return;
    // A failed import stays failed until retried: late items of its stream
    // must not bring it back.
    if (state().stage != ImportStage::uploading && state().stage != ImportStage::transcribing)
        return;
    // Progress counts only while uploading. Example: 30 uploaded of 120 total gives 0.25; a zero
    // total gives 0. The ratio is clamped to 0..1.
    if (const auto* uploading = std::get_if<ImportProgress::Uploading>(&item.value)) {
        if (state().stage != ImportStage::uploading)
            return;
        double progress = 0;
        if (uploading->total > 0)
            progress =
                std::clamp(static_cast<double>(uploading->uploaded) / static_cast<double>(uploading->total), 0.0, 1.0);
        update([&](ImportingPageViewState& s) { s.uploadProgress = progress; });
        return;
    }
    // Completion moves to transcribing only if the terms lane has already ended; otherwise
    // onTermsDone makes that move.
    if (std::holds_alternative<ImportProgress::UploadCompleted>(item.value)) {
        update([](ImportingPageViewState& s) {
            s.uploadDone = true;
            if (!s.termsBuilding && s.stage == ImportStage::uploading)
                s.stage = ImportStage::transcribing;
        });
        // The stale timer starts even while the terms lane runs. Its job acts only once the stage
        // is transcribing.
        startStaleCheckTimer(meetingId);
        return;
    }
    // A failed item ends the run with the core's text, or with the generic upload-failed text when
    // that text is empty.
    if (const auto* failed = std::get_if<ImportProgress::Failed>(&item.value)) {
        cfError(kTag, QStringLiteral("upload failed: ") + failed->error);
        cancelStaleTimer();
        update([&](ImportingPageViewState& s) {
            s.stage = ImportStage::failed;
            s.errorText = failed->error.isEmpty() ? kUploadFailed : failed->error;
        });
        return;
    }
    // A skip count of zero shows nothing.
    if (const auto* skipped = std::get_if<ImportProgress::MaterialsDedupSkipped>(&item.value)) {
        if (skipped->count > 0)
            m_host.showInfo(QStringLiteral("%1 个材料与已添加内容相同，已跳过").arg(skipped->count));
    }
}

// Unlike failStart, only unexpected failures are logged here.
void ImportingPageController::onUploadFailure(const Fail& failure)
{
    if (!isShown())
        return;
    if (state().stage != ImportStage::uploading && state().stage != ImportStage::transcribing)
        return;
    if (failure.isUnexpected())
        cfError(kTag, QStringLiteral("upload stream error: ") + failure.error().message());
    const QString text = userTextOf(failure, kUploadFailed);
    update([&](ImportingPageViewState& s) {
        s.stage = ImportStage::failed;
        s.errorText = text;
        s.cloudDisabled = ImportService::isCloudDisabled(failure);
    });
}

// Checks no stage, since it runs before any upload has started. The run calls it only while the
// page is shown.
void ImportingPageController::failStart(const Fail& failure, const QString& step)
{
    cfError(kTag, QStringLiteral("%1 failed: %2").arg(step, failureDetail(failure)));
    const QString text = userTextOf(failure, kUploadFailed);
    update([&](ImportingPageViewState& s) {
        s.stage = ImportStage::failed;
        s.errorText = text;
        s.cloudDisabled = ImportService::isCloudDisabled(failure);
    });
}

void ImportingPageController::onTermsDone(const QString& meetingId)
{
    // A retry and a new start may have replaced this import meanwhile.
    if (state().importMeetingId != meetingId)
        return;
    // A failure shown meanwhile stays: the end of the lane does not turn it
    // back into transcribing.
    update([](ImportingPageViewState& s) {
        s.termsBuilding = false;
        if (s.uploadDone && s.stage == ImportStage::uploading)
            s.stage = ImportStage::transcribing;
    });
    // startStaleCheckTimer replaces any timer set at upload completion, so only one timer runs.
    if (state().uploadDone && state().stage == ImportStage::transcribing)
        startStaleCheckTimer(meetingId);
}

void ImportingPageController::startStaleCheckTimer(const QString& meetingId)
{
    // The old timer is destroyed before the new one is made.
    m_staleTimer.reset();
    // The job captures this. The timer is held in a member, so it is destroyed together with the
    // controller.
    m_staleTimer = m_clock->periodic(kImportStaleCheckPeriod, [this, meetingId] {
        if (isShown() && state().stage == ImportStage::transcribing)
            spawn(checkStaleImport(meetingId));
    });
}

void ImportingPageController::cancelStaleTimer()
{
    m_staleTimer.reset();
}

QCoro::Task<void> ImportingPageController::checkStaleImport(QString meetingId)
{
    const QPointer<ImportingPageController> self(this);
    const std::shared_ptr<const ImportService> importing = m_services.importing;
    const Result<std::optional<Meeting>> looked = co_await importing->findMeeting(meetingId);
    if (const Fail* failure = looked.failure()) {
        cfError(kTag, QStringLiteral("stale check listMeetings failed: ") + failureDetail(*failure));
        co_return;
    }
    // The stage is checked again after the lookup, because the import may have ended or failed
    // meanwhile.
    if (!self || !isShown() || state().stage != ImportStage::transcribing)
        co_return;
    const std::optional<Meeting>& found = looked.success()->value();
    // A meeting that is missing or no longer importing does not time out here.
    if (!found || found->status != MeetingStatus::importing)
        co_return;
    // Elapsed time equal to the limit still counts as in time; only a larger value fails the
    // import.
    if (m_clock->now().toMSecsSinceEpoch() - found->startedAtMs <= kImportStaleLimitMs)
        co_return;
    cancelStaleTimer();
    update([](ImportingPageViewState& s) {
        s.stage = ImportStage::failed;
        s.timedOut = true;
        s.errorText = kStaleText;
    });
}

void ImportingPageController::cancelUpload()
{
    if (m_uploadSubscription)
        m_uploadSubscription->cancel();
    // Reset after cancel, so a second call does nothing.
    m_uploadSubscription.reset();
}

void ImportingPageController::retry()
{
    // The file and run fields return to idle. The form's title, agenda, participants and materials
    // are kept for the next attempt.
    cancelUpload();
    update([](ImportingPageViewState& s) {
        s.stage = ImportStage::idle;
        s.fileName.reset();
        s.fileSize.reset();
        s.filePath.reset();
        s.uploadProgress = 0;
        s.errorText.reset();
        s.termsBuilding = false;
        s.uploadDone = false;
        s.importMeetingId.reset();
        s.timedOut = false;
        s.cloudDisabled = false;
    });
}

// Only navigates home; this method does not touch the run.
void ImportingPageController::runInBackground()
{
    m_host.go(QStringLiteral("/home"));
}

void ImportingPageController::openCloudSettings()
{
    m_host.openCloudSettings();
}

void ImportingPageController::onMeetingState(const MeetingState& event)
{
    if (!isShown())
        return;
    // Events are matched to this page's import by id. An empty id matches none.
    const QString id = importId();
    if (id.isEmpty() || event.meetingId != id)
        return;
    // Ended goes to the meeting's post-meeting page whatever the stage. Aborted fails only an
    // import that is still uploading or transcribing. Every other status is ignored.
    if (event.status == MeetingStateStatus::ended) {
        m_host.go(QStringLiteral("/postmeeting/") + id);
        return;
    }
    if (event.status != MeetingStateStatus::aborted)
        return;
    if (state().stage != ImportStage::uploading && state().stage != ImportStage::transcribing)
        return;
    const QString message = event.message.value_or(QString());
    cfError(kTag, QStringLiteral("transcribe aborted: ") + message);
    cancelStaleTimer();
    update([&](ImportingPageViewState& s) {
        s.stage = ImportStage::failed;
        s.timedOut = false;
        s.errorText = message.isEmpty() ? QStringLiteral("转写失败，请重试") : message;
    });
}

} // namespace cf
