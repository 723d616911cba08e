#pragma once

#include <memory>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "features/recordings/ui/recording_save_picker.h"
#endif

#include "features/recordings/logic/recordings_controller.h"
#include "features/recordings/logic/recordings_host.h"
#include "native/generated/core_types.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace cf {

class ProviderContainer;
class RecordingListModel;
class RecordingListView;
class Router;

// The recordings the core keeps on this computer: copy one out as a WAV
// file, delete one, or delete those older than 7, 30 or 90 days. Every
// change is read back from the core by a new load. Renders the state of
// the recordings controller and leaves every action to it.
class RecordingManagementPage final : public QWidget, private RecordingsHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingManagementPage)

public:
    RecordingManagementPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~RecordingManagementPage() override;

    const RecordingsViewState& state() const;

    // Completes when the list is loaded.
    QCoro::Task<void> load();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<std::optional<QString>> pickSavePath(RecordingSaveRequest request) override;
    QCoro::Task<bool> confirm(RecordingsQuestion question) override;
    void inform(RecordingsQuestion notice) override;
    void notify(const RecordingsNotice& notice) override;

    QWidget* buildAppBar();
    QWidget* buildSpinnerBody();
    QWidget* buildErrorBody();
    QWidget* buildEmptyBody();
    QWidget* buildListBody();
    void render();
    void goBack();

    QPointer<Router> m_router;
    RecordingSavePicker m_savePicker;
    std::unique_ptr<RecordingsController> m_controller;
    QStackedWidget* m_body = nullptr;
    QWidget* m_spinnerBody = nullptr;
    QWidget* m_errorBody = nullptr;
    QWidget* m_emptyBody = nullptr;
    QWidget* m_listBody = nullptr;
    QLabel* m_errorLabel = nullptr;
    RecordingListModel* m_model = nullptr;
    RecordingListView* m_list = nullptr;
    int m_pullDistance = 0;
};

} // namespace cf
