#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/library/logic/meetings_page_host.h"
#include "native/generated/core_types.h"

class QLabel;
class QPoint;
class QStackedWidget;

namespace cf {

class MeetingListModel;
class MeetingListView;
class MeetingsPageController;
class ProviderContainer;
class Router;

// All meetings of the account under day headings, one card per meeting.
// A card opens the screen its status calls for; from the list a meeting
// can be deleted (never the current one), a finished one renamed, and one
// an earlier run left recording resumed or archived. Renders its
// controller's state and model and answers its dialogs.
class MeetingsPage final : public QWidget, private MeetingsPageHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsPage)

public:
    MeetingsPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~MeetingsPage() override;

    MeetingListModel* model() const;
    MeetingListView* listView() const { return m_list; }

    // Each completes when its dialogs and core calls are done.
    void openMeeting(const QString& meetingId);
    QCoro::Task<void> resumeMeeting(QString meetingId);
    QCoro::Task<void> deleteMeeting(QString meetingId);
    QCoro::Task<void> renameMeeting(QString meetingId);
    void showCardContextMenu(const QString& meetingId, const QPoint& globalPosition);
    QCoro::Task<void> reload();

private:
    QCoro::Task<bool> confirmDelete(MeetingsDeleteQuestion question) override;
    void showError(const QString& message) override;
    bool openMeetingScreen(MeetingOpenKind kind, const Meeting& meeting) override;
    QCoro::Task<void> offerRecovery(Meeting meeting, bool marksBusy) override;
    QCoro::Task<void> rename(Meeting meeting) override;

    QWidget* buildTopBar();
    QWidget* buildListBody();
    void render();

    ProviderContainer& m_container;
    std::unique_ptr<MeetingsPageController> m_controller;
    QPointer<Router> m_router;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingBody = nullptr;
    QWidget* m_errorBody = nullptr;
    QWidget* m_emptyBody = nullptr;
    QWidget* m_listBody = nullptr;
    QLabel* m_errorLabel = nullptr;
    MeetingListView* m_list = nullptr;
};

} // namespace cf
