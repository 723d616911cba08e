/*
 * Declares the import screen's widget, which is both a QWidget and the ImportingPageHost that its
 * owned ImportingPageController calls back into. The host overrides give that controller
 * notifications, a media file pick, confirmations, a sensitive-content consent prompt, a
 * cloud-settings offer and navigation. The private build helpers return or create widgets, and the
 * pointer fields keep those widgets for later use.
 */
#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "features/importing/logic/importing_page_host.h"
#include "features/importing/ui/audio_file_picker.h"
#include "features/preparation/ui/material_file_picker.h"
#endif

#include "native/generated/core_types.h"
#include "platform/async/clock.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace cf {

class ElevatedSurface;
class FormCard;
class ImportElidedLabel;
class ImportFileChooser;
class ImportProgressCard;
class ImportingPageController;
class PreMeetingMaterialCard;
class PreMeetingParticipantCard;
class ProviderContainer;
class Router;

// The screen of "/importing": renders the import's stage and gives the
// logic its snack bars, file dialog, dialogs, consent gate and navigation.
// `meetingId` is the import to follow when the page is opened for one.
class ImportingPage final : public QWidget, public ImportingPageHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportingPage)

public:
    // The clock is taken as a unique_ptr, so its ownership moves into the page. Both the clock and
    // the parent may be left null.
    ImportingPage(ProviderContainer& container, Router* router, std::optional<QString> meetingId,
                  std::unique_ptr<Clock> clock = nullptr, QWidget* parent = nullptr);
    ~ImportingPage() override;

    // Dereferences the owned controller without a check, so it only works once m_controller is
    // set. The returned reference lives only as long as the page does.
    ImportingPageController& controller() const { return *m_controller; }

    bool isShown() const override;
    void showInfo(const QString& message) override;
    void showSuccess(const QString& message) override;
    void showError(const QString& message) override;
    // The Task-returning overrides let the controller co_await a picker or dialog as a coroutine
    // instead of blocking in a nested call.
    QCoro::Task<MediaFilePick> pickMediaFile() override;
    QCoro::Task<bool> confirmDiscardForm() override;
    QCoro::Task<bool> confirmUpload() override;
    QCoro::Task<bool> askSensitiveConsent() override;
    QCoro::Task<CloudOffChoice> offerCloudSettings() override;
    void openCloudSettings() override;
    void go(const QString& location) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildSelectedCard(MaterialFilePicker materialPicker, QWidget* parent);
    void buildFloatingBar();
    void placeFloatingBar();
    void openPrivacyPolicy();
    void render();

    // A QPointer turns null when the router is deleted, so the page can test it instead of holding
    // a dangling pointer.
    QPointer<Router> m_router;
    // The platform's open dialog, read from the container once.
    AudioFilePicker m_pickAudioFile;
    // ImportingPageController is only forward-declared here, which is why the destructor is
    // declared rather than defaulted in this header.
    std::unique_ptr<ImportingPageController> m_controller;
    bool m_tearingDown = false;
    bool m_left = false;

    // Every widget pointer starts null and holds nothing until the page assigns it.
    QWidget* m_processing = nullptr;
    ImportElidedLabel* m_backgroundHint = nullptr;
    QWidget* m_content = nullptr;
    ImportFileChooser* m_chooser = nullptr;
    FormCard* m_selectedCard = nullptr;
    ImportElidedLabel* m_selectedName = nullptr;
    QLabel* m_selectedMetadata = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_agenda = nullptr;
    PreMeetingMaterialCard* m_materialCard = nullptr;
    PreMeetingParticipantCard* m_participantCard = nullptr;
    ImportProgressCard* m_progressCard = nullptr;
    ElevatedSurface* m_floatingBar = nullptr;
    QPushButton* m_startButton = nullptr;
    QList<PreMeetingMaterialInput> m_shownMaterials;
};

} // namespace cf
