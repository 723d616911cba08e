#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "core/meetings/meeting_entry.h"
#include "features/meeting/logic/meeting_page_host.h"
#endif

namespace cf {

class MeetingPageController;
class MeetingPageLiveModel;
class MeetingPageView;
class ProviderContainer;
class Router;

// The screen of "/meeting": shows the page logic's state with the live
// meeting's, and gives the logic its snack bars, dialogs and navigation.
// The logic's dispatch runs once, after the first frame.
class MeetingPage final : public QWidget, public MeetingPageHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPage)

public:
    MeetingPage(ProviderContainer& container, Router* router, MeetingEntry entry, QWidget* parent = nullptr);
    ~MeetingPage() override;

    MeetingPageController& controller() const { return *m_controller; }

    bool isShown() const override;
    void showInfo(const QString& message) override;
    void showError(const QString& message) override;
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel, bool destructive) override;
    QCoro::Task<bool> askSensitiveConsent() override;
    void go(const QString& location, RouteArgument argument = {}) override;
    bool back() override;

private:
    void render();

    QPointer<Router> m_router;
    std::unique_ptr<MeetingPageLiveModel> m_live;
    MeetingPageView* m_view = nullptr;
    std::unique_ptr<MeetingPageController> m_controller;
    bool m_tearingDown = false;
    // The page has sent the router elsewhere.
    bool m_left = false;
};

} // namespace cf
