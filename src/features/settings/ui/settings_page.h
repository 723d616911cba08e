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

#include "core/config/settings.h"
#include "core/routing/settings_landing.h"
#include "features/settings/logic/settings_page_controller.h"
#include "native/generated/core_types.h"

class QLabel;
class QScrollArea;

namespace cf {

class AccountCard;
class AsrLanguageCard;
class AutoPauseCard;
class CloseBehaviorCard;
class CloudFeaturesCard;
class LegalCard;
class NavigationCard;
class NoteStyleCard;
class ProviderContainer;
class RecordingCard;
class Router;
class StatsCard;
class WorkTermsCard;

// The network proxy row's second line: "设置加载中…" before the setting is
// known, else whether the proxy is on and its address, or "未配置".
QString settingsProxySubtitle(const std::optional<ProxyConfig>& config);

// The page of "/settings", composed of its cards: every preference as a
// control that changes it at once and stores it, the work terms, the entries to the pages below
// "/settings", logout and account deletion, the legal texts and the about
// block. Nothing can be changed before the stored values have been read.
// Opened at a landing, it scrolls to that control, focuses it once it can
// be changed, and leads back to the page that sent the user. Renders its
// controller's state and leaves every action to it.
class SettingsPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

public:
    SettingsPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr,
                 std::optional<SettingsLanding> landing = std::nullopt);
    ~SettingsPage() override;

    bool isLoaded() const;

private:
    void buildPage(ProviderContainer& container);
    void connectCards();

    void render();
    // Scrolls the landing's card to the top of the view; once the values are
    // loaded its control takes the focus and the landing is done.
    void showLanding();

    // A choice taken in a card; one refused before the stored values are
    // known is undone on screen.
    template <typename T>
    void choose(const Setting<T>& setting, T value);

    // The page's side of the controller's actions. The controller keeps it
    // while an action runs, so it outlives the page and then shows nothing
    // on it.
    class ScreenHost;

    static void showNotice(QWidget* host, const SettingsNotice& notice);
    // Asks through the confirmation dialog; a page gone meanwhile declines.
    static QCoro::Task<bool> ask(QPointer<SettingsPage> page, SettingsQuestion question);
    void offerTermsSaveRetry(const SettingsNotice& notice, QList<QString> terms);
    void push(const QString& location);

    QPointer<Router> m_router;
    std::shared_ptr<ScreenHost> m_host;
    std::unique_ptr<SettingsPageController> m_controller;
    // What the work terms card last showed: it is drawn again only when
    // that changes, as its chip editor keeps the list the user edits.
    struct TermsShown {
        bool loaded = false;
        bool loadFailed = false;
        QList<QString> terms;

        bool operator==(const TermsShown&) const = default;
    };
    TermsShown m_termsShown;

    std::optional<SettingsLanding> m_landing;
    QScrollArea* m_scroll = nullptr;
    NoteStyleCard* m_noteStyleCard = nullptr;
    AsrLanguageCard* m_asrLanguageCard = nullptr;
    WorkTermsCard* m_workTermsCard = nullptr;
    RecordingCard* m_recordingCard = nullptr;
    AutoPauseCard* m_autoPauseCard = nullptr;
    NavigationCard* m_recordingsCard = nullptr;
    CloudFeaturesCard* m_cloudCard = nullptr;
    StatsCard* m_statsCard = nullptr;
    NavigationCard* m_migrationCard = nullptr;
    CloseBehaviorCard* m_closeBehaviorCard = nullptr;
    NavigationCard* m_networkCard = nullptr;
    QLabel* m_proxySubtitle = nullptr;
    AccountCard* m_accountCard = nullptr;
    LegalCard* m_legalCard = nullptr;
};

} // namespace cf
