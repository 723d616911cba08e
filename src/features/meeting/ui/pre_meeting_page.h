#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/meeting/logic/pre_meeting_page_controller.h"
#include "platform/router/reusable_page.h"
#include "ui/pages/page_focus.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cf {

class ElevatedSurface;
class PreMeetingMaterialCard;
class PreMeetingParticipantCard;
class ProviderContainer;
class Router;

// The draft a route argument opens: the meeting id of a
// MeetingEntryEditDraft, none for any other argument.
std::optional<QString> preMeetingDraftIdOf(const RouteArgument& argument);

// The page of "/pre-meeting": meeting information, materials and
// participants, stored as a draft ("暂存") or handed to the meeting page
// ("开始会议"). The form itself outlives the page; the page's own state and
// decisions are PreMeetingPageController.
class PreMeetingPage final : public QWidget,
                             public PreMeetingPageHost,
                             public ReusablePage,
                             public FocusLandingPage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreMeetingPage)

public:
    PreMeetingPage(ProviderContainer& container, Router* router, std::optional<QString> draftMeetingId,
                   QWidget* parent = nullptr);
    ~PreMeetingPage() override;

    // Opened again while it is on screen, the page keeps its form and the
    // work in flight and receives the draft id as a change.
    bool takeRoute(const RouteState& route) override;
    // The title field.
    QWidget* focusLanding() const override;

    // The page parameter changed on the shown page.
    void setDraftMeetingId(const std::optional<QString>& id);

    PreMeetingPageController& controller() const { return *m_controller; }

    bool isShown() const override;
    PreMeetingFieldTexts fieldTexts() const override;
    void showFields(const QString& title, const QString& agenda, const QList<Participant>& participants) override;
    void notify(const QString& message, PreMeetingNotice kind) override;
    void notifyErrorWithRetry(const QString& message) override;
    void notifyAboveAll(const QString& message) override;
    QCoro::Task<RecordingConsentAnswer> askRecordingConsent() override;
    QCoro::Task<CloudOffChoice> offerCloudSettings() override;
    void openCloudSettings() override;
    void go(const QString& location, RouteArgument argument = {}) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildTopBar();
    QWidget* buildInformationCard(QWidget* parent);
    void buildFloatingBar();
    void placeFloatingBar();
    void fillFromForm();
    void render();
    void fitAgendaHeight();
    void afterFrame(std::function<void()> work);
    void addParticipant();
    void removeParticipant(int index);

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    PreMeetingPageController* m_controller;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_agenda = nullptr;
    PreMeetingMaterialCard* m_materialCard = nullptr;
    PreMeetingParticipantCard* m_participantCard = nullptr;
    ElevatedSurface* m_floatingBar = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_startButton = nullptr;
};

} // namespace cf
