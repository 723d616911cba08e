#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "core/consent/start_gate.h"
#include "features/preparation/logic/material_service.h"
#endif

#include "core/stats/stats.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "native/generated/core_types.h"
#include "platform/router/route_argument.h"
#include "platform/state/state_controller.h"

namespace cf {

class MaterialService;
class MeetingService;
class MeetingsListController;
class PreferencesService;
class ProviderContainer;

// The three ways the recording-consent dialog ends.
enum class RecordingConsentAnswer { agree, deny, dismissed };

enum class PreMeetingNotice { info, success, error };

// What the page's fields hold right now: title, agenda and one name and
// role per participant row, in row order.
struct PreMeetingFieldTexts {
    QString title;
    QString agenda;
    QList<QString> names;
    QList<QString> roles;
};

// What the pre-meeting page's logic needs of the screen that shows it. The
// page implements it; tests use a fake. UI thread only.
// Its gate's question, "云端功能已关闭" before a start, offers "去设置" and
// "仍然开始".
class PreMeetingPageHost : public StartGateHost {
public:
    ~PreMeetingPageHost() override = default;

    virtual PreMeetingFieldTexts fieldTexts() const = 0;
    // Replaces the title, agenda and participant fields.
    virtual void showFields(const QString& title, const QString& agenda, const QList<Participant>& participants) = 0;
    virtual void notify(const QString& message, PreMeetingNotice kind) = 0;
    // An error bar with the action "重试", which runs the controller's
    // retryDraftLoad.
    virtual void notifyErrorWithRetry(const QString& message) = 0;
    // A success bar on the outermost host, so that it outlives the page.
    virtual void notifyAboveAll(const QString& message) = 0;
    virtual QCoro::Task<RecordingConsentAnswer> askRecordingConsent() = 0;
    virtual void go(const QString& location, RouteArgument argument = {}) = 0;

protected:
    PreMeetingPageHost() = default;
    PreMeetingPageHost(const PreMeetingPageHost&) = default;
    PreMeetingPageHost& operator=(const PreMeetingPageHost&) = default;
};

// What the page works with.
struct PreMeetingPageServices {
    std::shared_ptr<const MeetingService> meetings;
    std::shared_ptr<const MaterialService> materials;
    // Whether the cloud features a live transcription needs are on.
    std::shared_ptr<const CloudFeaturesService> cloud;
    // Whoever shows a preference (the settings) hears what is written and
    // the recording switch read before a start.
    std::shared_ptr<PreferencesService> preferences;
    std::shared_ptr<PreMeetingFormController> form;
    std::shared_ptr<MeetingsListController> meetingsList;
    std::function<void(const QString& event, const StatDimensions& dimensions)> logStat;
};

// What the pre-meeting page shows of its own state; the controller
// publishes a new value and the page renders it.
struct PreMeetingPageViewState {
    // The draft being edited; replaced by the id a save answers.
    std::optional<QString> draftMeetingId;
    bool loadingDraft = false;
    bool savingDraft = false;
    // The last draft load could not read the stored materials: saving and
    // starting are refused until a load succeeds.
    bool materialsLoadFailed = false;
    bool materialsConverting = false;

    // "暂存" and "开始会议": not while a file converts, nor while a draft
    // loads (a save then would write the previous form over the draft).
    bool actionsEnabled() const { return !materialsConverting && !loadingDraft; }

    bool operator==(const PreMeetingPageViewState&) const = default;
};

// The pre-meeting page's own state and decisions: which draft it edits,
// what a save sends, the cloud-features notice and the recording-consent
// flow before a start, draft loads, and when the two bottom buttons work.
// Widget-free; the page draws it and forwards its buttons here.
class PreMeetingPageController final : public StateController<PreMeetingPageViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreMeetingPageController)

public:
    // What the page does after a new draft id arrived on the shown page.
    enum class ParameterChange { none, resetForm, loadDraft };

    PreMeetingPageController(PreMeetingPageServices services, PreMeetingPageHost& host, std::optional<QString> draftMeetingId,
                             QObject* parent = nullptr);
    ~PreMeetingPageController() override;

    // The form the page's fields edit; the meeting it starts reads the same
    // one. The page writes it through here, never through the container.
    PreMeetingFormController& form() const { return *m_services.form; }

    const std::optional<QString>& draftMeetingId() const { return state().draftMeetingId; }
    bool loadingDraft() const { return state().loadingDraft; }
    bool savingDraft() const { return state().savingDraft; }
    bool materialsLoadFailed() const { return state().materialsLoadFailed; }
    bool materialsConverting() const { return state().materialsConverting; }
    bool actionsEnabled() const { return state().actionsEnabled(); }
    // The form fields the statistics have reported since the last reset.
    const QSet<QString>& reportedFields() const { return m_reportedFields; }

    void setMaterialsConverting(bool converting);
    // The material card's files converted by the core, while `wanted`.
    QCoro::Task<MaterialBatch> convertMaterials(QStringList paths, std::function<bool()> wanted);

    // The page was opened again with `id`.
    ParameterChange changeDraftMeetingId(const std::optional<QString>& id);
    // Empties the form and the page's fields (a switch to no draft).
    void resetForm();

    // Writes the fields into the form and returns the value that starts a
    // meeting or is saved.
    PreMeetingForm collectForm();
    void reportFormFilled(const PreMeetingForm& form);
    void reportMaterialsSelected();

    QCoro::Task<void> loadDraft(QString id);
    // Loads again the draft whose materials could not be read.
    QCoro::Task<void> retryDraftLoad();
    QCoro::Task<void> saveDraft();
    QCoro::Task<void> enterMeeting();

private:
    // The gate asks the page that shows this controller now.
    class GateHost final : public StartGateHost {
    public:
        explicit GateHost(PreMeetingPageController& page) : m_page(page) {}
        bool isShown() const override;
        QCoro::Task<CloudOffChoice> offerCloudSettings() override;
        void openCloudSettings() override;

    private:
        PreMeetingPageController& m_page;
    };

    static PreMeetingPageViewState initialState(std::optional<QString> draftMeetingId);
    bool shown() const;
    void finishLoad(std::uint64_t generation);
    void setSaving(bool saving);

    const PreMeetingPageServices m_services;
    PreMeetingPageHost& m_host;
    GateHost m_gateHost{*this};
    QSet<QString> m_reportedFields;
    // The draft of the last load that could not read its materials.
    std::optional<QString> m_retryDraftId;
    // Only the newest load clears loadingDraft: an older one overtaken by
    // a switch of draft must not unblock the buttons while the newer runs.
    std::uint64_t m_loadGeneration = 0;
    // Counts the switches of draft; a conversion started before one is for
    // a form no longer shown.
    std::uint64_t m_formGeneration = 0;
};

// The statistics buckets of the agenda's length and the counts.
QString agendaDepthBucket(int runes);
QString participantCountBucket(qsizetype count);
QString materialCountBucket(qsizetype count);

// The page's controller over the container's services and holders; `parent`
// owns it.
PreMeetingPageController* composePreMeetingPageController(ProviderContainer& container, PreMeetingPageHost& host,
                                                          std::optional<QString> draftMeetingId,
                                                          QObject* parent = nullptr);

} // namespace cf
