#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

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
// and the five most recent meetings that are not drafts. Renders the shared
// meetings list; its own state is the banners closed on this page.
class HomePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePage)

public:
    HomePage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~HomePage() override;

    const QSet<QString>& dismissedRecoveryIds() const { return m_dismissedRecoveryIds; }
    RecoveryBanner* recoveryBanner() const;

    void openRecentMeeting(const Meeting& meeting);
    // Completes when the reload, the dialog and its core calls are done.
    QCoro::Task<void> tapRecoveryBanner();

private:
    QWidget* buildContent();
    void render();
    void renderBanner(const QList<Meeting>& meetings);
    void renderRecent();
    void loadIfNeeded();
    void go(const char* route);

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    QSet<QString> m_dismissedRecoveryIds;
    QVBoxLayout* m_bannerSlot = nullptr;
    QPointer<RecoveryBanner> m_banner;
    QLabel* m_greeting = nullptr;
    QLabel* m_date = nullptr;
    QStackedWidget* m_recent = nullptr;
    QWidget* m_recentLoading = nullptr;
    QWidget* m_recentError = nullptr;
    QWidget* m_recentEmpty = nullptr;
    QWidget* m_recentList = nullptr;
    bool m_bannerTapRunning = false;
};

} // namespace cf
