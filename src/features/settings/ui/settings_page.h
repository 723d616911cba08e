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
#endif

#include "core/close/close_behavior.h"
#include "core/routing/settings_landing.h"
#include "features/settings/logic/settings_controller.h"
#include "native/generated/core_types.h"

class QAbstractButton;
class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace cf {

class AppSwitch;
class ProviderContainer;
class Router;
class SettingsController;
class TermsChipInput;

// The network proxy row's second line: "设置加载中…" before the setting is
// known, else whether the proxy is on and its address, or "未配置".
QString settingsProxySubtitle(const std::optional<ProxyConfig>& config);

// The page of "/settings": every preference as a control that changes it
// at once and stores it, the work terms, the entries to the pages below
// "/settings", logout and account deletion, the legal texts and the about
// block. Nothing can be changed before the stored values have been read.
// Opened at a landing, it scrolls to that control, focuses it once it can
// be changed, and leads back to the page that sent the user.
class SettingsPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

public:
    SettingsPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr,
                 std::optional<SettingsLanding> landing = std::nullopt);
    ~SettingsPage() override;

    bool isLoaded() const { return m_loaded; }

private:
    struct RadioChoice {
        QAbstractButton* button;
        int value;
    };

    void buildPage();
    QWidget* buildNoteStyleCard();
    QWidget* buildAsrLanguageCard();
    QWidget* buildWorkTermsCard();
    QWidget* buildRecordingCard();
    QWidget* buildAutoPauseCard();
    QWidget* buildCloudCard();
    QWidget* buildStatsCard();
    QWidget* buildCloseBehaviorCard();
    QWidget* buildAccountCard();
    QWidget* buildLegalCard();
    QWidget* buildAboutCard();
    QSlider* buildMinutesSlider(const QString& key, int minMinutes, int maxMinutes, QLabel** valueLabel,
                                QWidget** row);
    // A column of radio choices in a card, shown faded and inert until the
    // stored values are known.
    QVBoxLayout* addRadioGroup(QWidget* card, QVBoxLayout* rows);
    void addRadioChoice(QVBoxLayout* group, const QString& caption, const QString& key, int value,
                        QList<RadioChoice>& choices);
    static void checkChoice(const QList<RadioChoice>& choices, int value);
    static std::optional<int> chosenValue(const QList<RadioChoice>& choices, const QAbstractButton* button);

    void render();
    void renderWorkTerms();
    // Scrolls the landing's card to the top of the view; once the values are
    // loaded its control takes the focus and the landing is done.
    void showLanding();
    SettingsViewState settings() const;
    std::shared_ptr<SettingsController> controller() const;
    bool currentMeeting() const;

    void chooseRadio(QAbstractButton* button);
    void onRecordingToggled(bool on);
    void onAutoPauseToggled(bool on);
    void onAutoPauseSlider(int steps);
    void onPauseTimeoutSlider(int steps);

    // The page's side of the controller's actions. The controller keeps it
    // while an action runs, so it outlives the page and then shows nothing
    // on it.
    class ScreenHost;

    static void showNotice(QWidget* host, const SettingsNotice& notice);
    // Asks through the confirmation dialog; a page gone meanwhile declines.
    static QCoro::Task<bool> ask(QPointer<SettingsPage> page, SettingsQuestion question);

    // Stores the current form of one preference.
    void persist(const QString& key);

    QCoro::Task<void> load();
    QCoro::Task<void> toggleCloudFeatures(bool value);
    QCoro::Task<void> toggleStats(bool value);
    QCoro::Task<void> resetAnonId();
    QCoro::Task<void> saveWorkBackground(QList<QString> terms);
    QCoro::Task<void> retryWorkTerms();
    QCoro::Task<void> openNetworkProxy();
    QCoro::Task<void> logout();
    QCoro::Task<void> deleteAccount();
    void push(const QString& location);

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    std::shared_ptr<ScreenHost> m_host;

    QList<QString> m_workTerms;
    bool m_loaded = false;
    bool m_termsLoadFailed = false;
    std::optional<ProxyConfig> m_proxyConfig;
    bool m_rendering = false;

    QList<QWidget*> m_radioGroups;
    QList<RadioChoice> m_noteStyleChoices;
    QList<RadioChoice> m_asrChoices;
    QList<RadioChoice> m_closeChoices;
    AppSwitch* m_recordingSwitch = nullptr;
    AppSwitch* m_autoPauseSwitch = nullptr;
    QLabel* m_autoPauseSubtitle = nullptr;
    QWidget* m_autoPauseSliderRow = nullptr;
    QSlider* m_autoPauseSlider = nullptr;
    QLabel* m_autoPauseValue = nullptr;
    QSlider* m_pauseTimeoutSlider = nullptr;
    QLabel* m_pauseTimeoutValue = nullptr;
    std::optional<SettingsLanding> m_landing;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cloudCard = nullptr;
    QLabel* m_cloudCardSubtitle = nullptr;
    AppSwitch* m_cloudSwitch = nullptr;
    QLabel* m_cloudSubtitle = nullptr;
    AppSwitch* m_statsSwitch = nullptr;
    QLabel* m_statsSubtitle = nullptr;
    QVBoxLayout* m_workTermsBody = nullptr;
    QWidget* m_workTermsContent = nullptr;
    QLabel* m_proxySubtitle = nullptr;
};

// The page of "/settings/network": the proxy panel under a title bar with
// a way back.
class NetworkProxyPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkProxyPage)

public:
    NetworkProxyPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~NetworkProxyPage() override;

private:
    QPointer<Router> m_router;
};

} // namespace cf
