#pragma once

#include <memory>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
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

    RecordingsViewState state() const;

    // Each action completes when it is done; a result arriving after the
    // page has gone is dropped.
    QCoro::Task<void> load();
    QCoro::Task<void> exportRecording(RecordingInfo info);
    QCoro::Task<void> deleteRecording(RecordingInfo info);
    QCoro::Task<void> deleteRecordingsBefore(int days);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<std::optional<QString>> pickSavePath(RecordingSaveRequest request) override;
    QCoro::Task<bool> confirm(RecordingsQuestion question) override;
    void inform(RecordingsQuestion notice) override;

    QWidget* buildAppBar();
    QWidget* buildSpinnerBody();
    QWidget* buildErrorBody();
    QWidget* buildEmptyBody();
    QWidget* buildListBody();
    std::shared_ptr<RecordingsController> controller() const;
    void render();
    QCoro::Task<void> tell(RecordingsNotice notice);
    void goBack();

    ProviderContainer& m_container;
    QPointer<Router> m_router;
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
