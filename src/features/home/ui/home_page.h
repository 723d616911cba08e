#pragma once

#include <memory>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/home/logic/home_controller.h"
#include "features/home/logic/home_host.h"
#include "native/generated/core_types.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace cf {

class ProviderContainer;
class RecoveryBanner;
class Router;

// Where the user lands: the recovery banner for a recording an earlier run
// left open, the greeting with the date, the new-meeting and import cards
// and the five most recent meetings that are not drafts. Renders its
// controller's state and answers its dialogs.
class HomePage final : public QWidget, private HomeHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePage)

public:
    HomePage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~HomePage() override;

    const QSet<QString>& dismissedRecoveryIds() const;
    RecoveryBanner* recoveryBanner() const;

    void openRecentMeeting(const Meeting& meeting);
    // Completes when the reload, the dialog and its core calls are done.
    QCoro::Task<void> tapRecoveryBanner();

private:
    void go(const QString& location) override;
    bool openMeetingScreen(MeetingOpenKind kind, const Meeting& meeting) override;
    void showInfo(const QString& message) override;
    void showError(const QString& message) override;
    QCoro::Task<void> offerRecovery(Meeting meeting) override;

    QWidget* buildContent();
    void render();
    void renderBanner();
    void renderRecent();
    void go(const char* route);

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    std::unique_ptr<HomeController> m_controller;
    // The recent rows last drawn.
    QList<HomeRecentRow> m_shownRecent;
    QVBoxLayout* m_bannerSlot = nullptr;
    QPointer<RecoveryBanner> m_banner;
    QLabel* m_greeting = nullptr;
    QLabel* m_date = nullptr;
    QStackedWidget* m_recent = nullptr;
    QWidget* m_recentLoading = nullptr;
    QWidget* m_recentError = nullptr;
    QWidget* m_recentEmpty = nullptr;
    QWidget* m_recentList = nullptr;
};

} // namespace cf
