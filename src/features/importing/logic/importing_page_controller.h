#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "features/importing/logic/import_media_files.h"
#include "features/importing/logic/importing_page_host.h"
#include "features/preparation/logic/material_service.h"
#include "native/generated/core_types.h"
#include "platform/async/clock.h"
#include "platform/async/stream.h"
#endif

#include "platform/state/state_controller.h"

namespace cf {

class CloudFeaturesService;
class HotwordService;
class ImportService;
class MaterialService;
class ProviderContainer;
class SensitiveConsentService;

enum class ImportStage { idle, selected, uploading, transcribing, failed };
enum class ImportLaneState { done, inProgress, pending };

// The services the import page reaches the core through.
struct ImportingPageServices {
    std::shared_ptr<const ImportService> importing;
    std::shared_ptr<const HotwordService> hotwords;
    std::shared_ptr<const MaterialService> materials;
    std::shared_ptr<const CloudFeaturesService> cloud;
    std::shared_ptr<const SensitiveConsentService> consent;
};

// What the import page shows; the logic publishes a new value and the view
// renders it.
struct ImportingPageViewState {
    ImportStage stage = ImportStage::idle;
    std::optional<QString> filePath;
    std::optional<QString> fileName;
    std::optional<std::int64_t> fileSize;
    double uploadProgress = 0;
    std::optional<QString> errorText;
    bool uploadDone = false;
    bool termsBuilding = false;
    bool termsUseExtraction = false;
    bool termsSkipped = false;
    QString termsSubtitle;
    bool timedOut = false;
    // The failure came from the cloud-features switch being off: the
    // failed section offers the way to it.
    bool cloudDisabled = false;
    std::optional<QString> importMeetingId;
    bool busy = false;
    bool materialsConverting = false;
    bool dragHovering = false;

    QString title;
    QString agenda;
    // One entry per participant row; always the same length.
    QStringList participantNames;
    QStringList participantRoles;
    QList<PreMeetingMaterialInput> materials;

    bool operator==(const ImportingPageViewState&) const = default;
};

inline constexpr std::int64_t kImportStaleLimitMs = 10'800'000;
inline constexpr std::chrono::seconds kImportStaleCheckPeriod{300};

// The lane rows of the progress card.
ImportLaneState uploadLaneState(const ImportingPageViewState& s);
QString uploadLaneStatus(const ImportingPageViewState& s);
ImportLaneState termsLaneState(const ImportingPageViewState& s);
QString termsLaneStatus(const ImportingPageViewState& s);
QString termsLaneSubtitle(const ImportingPageViewState& s);
// The failed section's title and button.
QString failedTitle(const ImportingPageViewState& s);
QString failedText(const ImportingPageViewState& s);
QString retryLabel(const ImportingPageViewState& s);
// The failed section's "去设置" next to the retry.
bool offersCloudSettings(const ImportingPageViewState& s);

// The import page without its widgets: the stage machine over the upload
// stream, the terms lane, the core's meeting states and the stale check.
// Results of an await are applied only while the page is shown and this
// object lives; the lane's core calls go on after the page is left.
class ImportingPageController final : public StateController<ImportingPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportingPageController)

public:
    // `routeMeetingId`: the import to follow when the page is opened for one.
    ImportingPageController(ImportingPageServices services, ImportingPageHost& host,
                            std::optional<QString> routeMeetingId, std::unique_ptr<Clock> clock = nullptr);
    ~ImportingPageController() override;
    // The import whose meeting states the page follows; empty when none.
    QString importId() const;
    bool staleCheckRunning() const { return m_staleTimer != nullptr; }

    // After the first frame; runs the resume once when opened for an import.
    void opened();

    QCoro::Task<void> resumeImporting(QString meetingId);
    QCoro::Task<void> pickFile();
    QCoro::Task<void> onDrop(QList<DroppedItem> items);
    QCoro::Task<void> acceptDroppedMedia(DroppedItem file, int ignoredMedia, int ignoredMaterialCount = 0);
    void enterSelected(const QString& name, const QString& path, std::int64_t size);
    QCoro::Task<void> convertDroppedMaterials(QStringList paths);
    // The material card's files converted by the core, while `wanted`.
    QCoro::Task<MaterialBatch> convertMaterials(QStringList paths, std::function<bool()> wanted);
    void setDragHovering(bool hovering);

    void setTitle(const QString& title);
    void setAgenda(const QString& agenda);
    void addParticipant();
    void removeParticipant(int index);
    void setParticipant(int index, const QString& name, const QString& role);
    void clearParticipants();
    QList<Participant> collectParticipants() const;
    bool hasParticipantInput() const;
    void addMaterial(const PreMeetingMaterialInput& material);
    void removeMaterial(int index);
    void setMaterialsConverting(bool converting);

    QCoro::Task<void> cancelSelected();
    QCoro::Task<void> confirmAndStart();
    void retry();
    void runInBackground();
    // The failed section's "去设置".
    void openCloudSettings();

    // Each data event of the core's meeting-state stream.
    void onMeetingState(const MeetingState& event);

private:
    class RunWatcher;

    QCoro::Task<void> startImport(QString title, QString agenda, QList<Participant> participants,
                                  QList<PreMeetingMaterialInput> materials, QString name, QString path,
                                  std::int64_t size);
    void onTermsDone(const QString& meetingId);
    QCoro::Task<void> checkStaleImport(QString meetingId);
    void startStaleCheckTimer(const QString& meetingId);
    void cancelStaleTimer();
    void cancelUpload();
    void onUploadItem(const QString& meetingId, const ImportProgress& item);
    void onUploadFailure(const Fail& failure);
    void failStart(const Fail& failure, const QString& step);

    bool isShown() const;

    ImportingPageServices m_services;
    ImportingPageHost& m_host;
    const std::optional<QString> m_routeMeetingId;
    std::unique_ptr<Clock> m_clock;
    std::optional<StreamSubscription> m_uploadSubscription;
    std::unique_ptr<ClockTimer> m_staleTimer;
    bool m_opened = false;
};

// The page's controller over the services of `container`, read once here,
// hearing the core's meeting states for as long as it lives.
std::unique_ptr<ImportingPageController> composeImportingPageController(ProviderContainer& container,
                                                                        ImportingPageHost& host,
                                                                        std::optional<QString> routeMeetingId,
                                                                        std::unique_ptr<Clock> clock = nullptr);

} // namespace cf
