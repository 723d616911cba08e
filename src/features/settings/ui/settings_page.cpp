#include "features/settings/ui/settings_page.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/session/meeting_controller.h"
#include "core/stats/stats.h"
#include "features/settings/logic/settings_host.h"
#include "features/settings/ui/about_card.h"
#include "features/settings/ui/account_card.h"
#include "features/settings/ui/asr_language_card.h"
#include "features/settings/ui/auto_pause_card.h"
#include "features/settings/ui/close_behavior_card.h"
#include "features/settings/ui/cloud_features_card.h"
#include "features/settings/ui/legal_card.h"
#include "features/settings/ui/navigation_card.h"
#include "features/settings/ui/note_style_card.h"
#include "features/settings/ui/recording_card.h"
#include "features/settings/ui/stats_card.h"
#include "features/settings/ui/work_terms_card.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/first_show.h"
#include "ui/pages/page_navigation.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_scroll_area.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_switch.h"
#include "ui/window/desktop_shell.h"

namespace cf {

using settings_ui::kLoadingText;
using settings_ui::kPageMargin;
using settings_ui::plainLabel;

namespace {

constexpr int kMaxContentWidth = 760;

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

QString settingsProxySubtitle(const std::optional<ProxyConfig>& config)
{
    if (!config)
        return kLoadingText;
    QString address;
    if (!config->host.isEmpty())
        address = config->port > 0 ? config->host + QLatin1Char(':') + QString::number(config->port) : config->host;
    if (config->mode != ProxyMode::off)
        return QStringLiteral("已开启 · ") + address;
    if (!address.isEmpty())
        return QStringLiteral("已关闭 · ") + address;
    return QStringLiteral("未配置");
}

class SettingsPage::ScreenHost final : public SettingsHost {
public:
    explicit ScreenHost(SettingsPage* page)
        : m_page(page)
    {
    }

    bool isShown() const override { return !m_page.isNull(); }

    void notify(const SettingsNotice& notice) override
    {
        if (notice.outlivesPage) {
            // On the root host, which stays while the pages change.
            const QPointer<AppSnackBarHost> root(rootMessengerKey().currentState());
            if (root) {
                if (notice.kind == SettingsNotice::Kind::error)
                    AppSnackBar::errorOn(root, notice.text);
                else
                    AppSnackBar::successOn(root, notice.text);
                return;
            }
        }
        if (m_page)
            showNotice(m_page, notice);
    }

    QCoro::Task<bool> confirm(SettingsQuestion question) override { return ask(m_page, std::move(question)); }

    void showProxy(const ProxyConfig& proxy) override
    {
        if (!m_page)
            return;
        m_page->m_proxyConfig = proxy;
        m_page->render();
    }

private:
    QPointer<SettingsPage> m_page;
};

SettingsPage::SettingsPage(ProviderContainer& container, Router* router, QWidget* parent,
                           std::optional<SettingsLanding> landing)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_host(std::make_shared<ScreenHost>(this))
    , m_landing(landing)
{
    setObjectName(QStringLiteral("page-settings"));
    buildPage();
    if (m_landing)
        runAfterFirstShow(this, [this] { showLanding(); });
    m_container.listen(settingsControllerProvider, this,
                       [this](const std::optional<SettingsViewState>&, const SettingsViewState&) { render(); });
    m_container.listen(meetingControllerProvider, this,
                       [this](const std::optional<MeetingViewState>&, const MeetingViewState&) { render(); });
    render();
    // Started as a task of its own, so that the page is first shown loading.
    spawn(load());
}

SettingsPage::~SettingsPage() = default;

std::shared_ptr<SettingsController> SettingsPage::controller() const
{
    return m_container.controller(settingsControllerProvider);
}

SettingsViewState SettingsPage::settings() const
{
    return controller()->state();
}

bool SettingsPage::currentMeeting() const
{
    return m_container.controller(meetingControllerProvider)->state().currentRecordingId.has_value();
}

void SettingsPage::buildPage()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Sent here from another page: the way back to it, which kept what the
    // user had entered there.
    if (m_landing && m_router && m_router->canPop()) {
        auto* bar = new QWidget(this);
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(12, 8, 12, 0);
        QToolButton* back = makeBackButton(QStringLiteral("settings-back"), bar);
        connect(back, &QToolButton::clicked, this, [this] { popOrGo(m_router, QString::fromLatin1(kHomeRoute)); });
        barLayout->addWidget(back);
        barLayout->addStretch(1);
        outer->addWidget(bar);
    }
    QScrollArea* scroll = makeVerticalScrollArea(this);
    m_scroll = scroll;
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setMaximumWidth(kMaxContentWidth + 2 * kPageMargin);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    list->setSpacing(12);
    const AppDesignTokens& tokens = AppDesignTokens::of();

    list->addWidget(plainLabel(QStringLiteral("设置"), content, 30, true));
    list->addWidget(settings_ui::groupHeading(QStringLiteral("会议与转写"), content));
    list->addWidget(m_noteStyleCard = new NoteStyleCard(content));
    list->addWidget(m_asrLanguageCard = new AsrLanguageCard(content));
    list->addWidget(m_workTermsCard = new WorkTermsCard(content));

    list->addWidget(settings_ui::groupHeading(QStringLiteral("录音与数据"), content));
    list->addWidget(m_recordingCard = new RecordingCard(content));
    list->addWidget(m_autoPauseCard = new AutoPauseCard(content));
    list->addWidget(m_recordingsCard = new NavigationCard(content));
    QPushButton* recordings = m_recordingsCard->addRow(
        QStringLiteral("settings-recording-management"), QStringLiteral("录音管理"),
        QStringLiteral("查看、导出、管理本地录音文件"),
        {AppIcon::audioFile, tokens.successContainer, tokens.success, false, QColor()});
    connect(recordings, &QPushButton::clicked, this, [this] { push(QString::fromLatin1(kRecordingsRoute)); });
    list->addWidget(m_cloudCard = new CloudFeaturesCard(content));
    list->addWidget(m_statsCard = new StatsCard(content));
    list->addWidget(m_migrationCard = new NavigationCard(content));
    settings_ui::NavigationLook swapLook = settings_ui::subtleLook(AppSvgIcon::swap);
    swapLook.iconColor = tokens.textPrimary;
    QPushButton* migration = m_migrationCard->addRow(QStringLiteral("settings-device-migration"),
                                                     QStringLiteral("设备迁移"),
                                                     QStringLiteral("导出加密备份到新设备，或从备份恢复数据"), swapLook);
    connect(migration, &QPushButton::clicked, this, [this] { push(QString::fromLatin1(kMigrationRoute)); });
    list->addWidget(m_closeBehaviorCard = new CloseBehaviorCard(m_container.read(desktopShellProvider), content));

    list->addWidget(settings_ui::groupHeading(QStringLiteral("网络"), content));
    list->addWidget(m_networkCard = new NavigationCard(content));
    QPushButton* proxy = m_networkCard->addRow(QStringLiteral("settings-network-proxy-row"), QStringLiteral("网络代理"),
                                               kLoadingText, settings_ui::subtleLook(AppSvgIcon::globe),
                                               &m_proxySubtitle);
    connect(proxy, &QPushButton::clicked, this, [this] { spawn(openNetworkProxy()); });

    list->addWidget(m_accountCard = new AccountCard(content));
    list->addWidget(m_legalCard = new LegalCard(content));
    list->addWidget(new AboutCard(content));
    list->addStretch(1);

    auto* centring = new QWidget(scroll);
    auto* centred = new QHBoxLayout(centring);
    centred->setContentsMargins(0, 0, 0, 0);
    // The list grows with the window up to its widest, then stays centred.
    centred->addStretch(1);
    centred->addWidget(content, 10);
    centred->addStretch(1);
    scroll->setWidget(centring);
    connectCards();
}

void SettingsPage::connectCards()
{
    connect(m_noteStyleCard, &NoteStyleCard::chosen, this,
            [this](NoteStyle style) { choose(settings::noteStyle, style); });
    connect(m_asrLanguageCard, &AsrLanguageCard::chosen, this,
            [this](AsrLanguage language) { choose(settings::asrLanguage, language); });
    connect(m_closeBehaviorCard, &CloseBehaviorCard::chosen, this,
            [this](CloseBehavior behavior) { choose(settings::closeBehavior, behavior); });
    connect(m_workTermsCard, &WorkTermsCard::saveRequested, this,
            [this](const QList<QString>& terms) { spawn(saveWorkBackground(terms)); });
    connect(m_workTermsCard, &WorkTermsCard::retryRequested, this, [this] { spawn(retryWorkTerms()); });
    connect(m_recordingCard, &RecordingCard::toggled, this, &SettingsPage::onRecordingToggled);
    connect(m_autoPauseCard, &AutoPauseCard::autoPauseToggled, this, &SettingsPage::onAutoPauseToggled);
    connect(m_autoPauseCard, &AutoPauseCard::autoPauseMinutesChanged, this, &SettingsPage::onAutoPauseMinutes);
    connect(m_autoPauseCard, &AutoPauseCard::autoPauseMinutesReleased, this,
            [this] { persist(settings::autoPauseMinutes); });
    connect(m_autoPauseCard, &AutoPauseCard::pauseTimeoutMinutesChanged, this, &SettingsPage::onPauseTimeoutMinutes);
    connect(m_autoPauseCard, &AutoPauseCard::pauseTimeoutMinutesReleased, this,
            [this] { persist(settings::pauseTimeoutMinutes); });
    connect(m_cloudCard, &CloudFeaturesCard::toggled, this, [this](bool on) { spawn(toggleCloudFeatures(on)); });
    connect(m_statsCard, &StatsCard::toggled, this, [this](bool on) { spawn(toggleStats(on)); });
    connect(m_statsCard, &StatsCard::resetRequested, this, [this] { spawn(resetAnonId()); });
    connect(m_accountCard, &AccountCard::logoutRequested, this, [this] { spawn(logout()); });
    connect(m_accountCard, &AccountCard::deletionRequested, this, [this] { spawn(deleteAccount()); });
    connect(m_legalCard, &LegalCard::opened, this, &SettingsPage::push);
}

void SettingsPage::render()
{
    const SettingsViewState state = settings();
    const bool meeting = currentMeeting();
    m_noteStyleCard->render(state.noteStyle, m_loaded);
    m_asrLanguageCard->render(state.asrLanguage, m_loaded);
    m_closeBehaviorCard->render(state.closeBehavior, m_loaded);
    m_recordingCard->render(state.recordingEnabled, m_loaded);
    m_autoPauseCard->render(state, m_loaded);
    m_cloudCard->render(state.cloudFeaturesEnabled, m_loaded, meeting);
    m_statsCard->render(state.statsEnabled, m_loaded);
    m_proxySubtitle->setText(settingsProxySubtitle(m_proxyConfig));
}

template <typename T>
void SettingsPage::choose(const Setting<T>& setting, T value)
{
    if (!m_loaded) {
        render();
        return;
    }
    controller()->set(setting, value);
    persist(setting);
}

void SettingsPage::onRecordingToggled(bool on)
{
    if (!m_loaded)
        return;
    controller()->toggleRecordingEnabled();
    persist(settings::recordingEnabled);
    Stats::logCount(QStringLiteral("recording_backup_toggled"), {{QStringLiteral("value"), onOff(on)}});
}

void SettingsPage::onAutoPauseToggled(bool on)
{
    if (!m_loaded)
        return;
    controller()->set(settings::autoPauseEnabled, on);
    persist(settings::autoPauseEnabled);
}

void SettingsPage::onAutoPauseMinutes(int minutes, bool settled)
{
    if (!m_loaded)
        return;
    controller()->set(settings::autoPauseMinutes, minutes);
    // A drag is stored when it ends; a change by keyboard or wheel at once.
    if (settled)
        persist(settings::autoPauseMinutes);
}

void SettingsPage::onPauseTimeoutMinutes(int minutes, bool settled)
{
    if (!m_loaded)
        return;
    controller()->set(settings::pauseTimeoutMinutes, minutes);
    if (settled)
        persist(settings::pauseTimeoutMinutes);
}

void SettingsPage::showNotice(QWidget* host, const SettingsNotice& notice)
{
    switch (notice.kind) {
    case SettingsNotice::Kind::none:
        return;
    case SettingsNotice::Kind::success:
        AppSnackBar::success(host, notice.text);
        return;
    case SettingsNotice::Kind::error:
        AppSnackBar::error(host, notice.text);
        return;
    }
}

QCoro::Task<bool> SettingsPage::ask(QPointer<SettingsPage> page, SettingsQuestion question)
{
    if (!page)
        co_return false;
    AppConfirmDialogOptions dialog;
    dialog.isDestructive = true;
    dialog.title = question.title;
    dialog.message = question.message;
    dialog.confirmLabel = question.confirmLabel;
    dialog.cancelKey = question.cancelKey;
    dialog.confirmKey = question.confirmKey;
    const ConfirmOutcome confirmed = co_await AppConfirmDialog::show(page, dialog);
    co_return confirmed == true;
}

template <typename T>
void SettingsPage::persist(const Setting<T>& setting)
{
    controller()->persist(setting, m_host);
}

QCoro::Task<void> SettingsPage::load()
{
    const QPointer<SettingsPage> self(this);
    // Held for the whole load: a logout meanwhile drops the provider's own.
    const std::shared_ptr<SettingsController> settingsController = controller();
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<std::optional<SettingsLoadOutcome>> loading = settingsController->load(m_host);
    const std::optional<SettingsLoadOutcome> loaded = co_await loading;
    if (!self || !loaded)
        co_return;
    m_workTerms = loaded->workTerms;
    m_termsLoadFailed = loaded->termsLoadFailed;
    m_loaded = true;
    render();
    m_workTermsCard->render(m_loaded, m_termsLoadFailed, m_workTerms);
    showNotice(this, loaded->notice);
    // After the frame: the loaded work terms change the height above the card.
    if (m_landing)
        QTimer::singleShot(0, this, [this] { showLanding(); });
}

void SettingsPage::showLanding()
{
    if (!m_landing || !m_scroll || !isVisible())
        return;
    QWidget* card = m_cloudCard;
    QWidget* control = m_cloudCard->control();
    QWidget* list = m_scroll->widget();
    m_scroll->verticalScrollBar()->setValue(card->mapTo(list, QPoint(0, 0)).y() - kPageMargin / 2);
    if (!m_loaded)
        return;
    m_landing.reset();
    // A meeting in progress keeps the switch disabled: the card says why.
    if (control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> SettingsPage::toggleCloudFeatures(bool value)
{
    const std::shared_ptr<SettingsController> settingsController = controller();
    QCoro::Task<void> running = settingsController->toggleCloudFeatures(value, m_host);
    co_await running;
}

QCoro::Task<void> SettingsPage::toggleStats(bool value)
{
    const std::shared_ptr<SettingsController> settingsController = controller();
    QCoro::Task<void> running = settingsController->toggleStats(value, m_host);
    co_await running;
}

QCoro::Task<void> SettingsPage::resetAnonId()
{
    const std::shared_ptr<SettingsController> settingsController = controller();
    QCoro::Task<void> running = settingsController->resetAnonId(m_host);
    co_await running;
}

QCoro::Task<void> SettingsPage::saveWorkBackground(QList<QString> terms)
{
    if (m_termsLoadFailed) {
        AppSnackBar::error(this, QStringLiteral("术语加载未完成，本次更改未保存，请重试加载"));
        co_return;
    }
    const QPointer<SettingsPage> self(this);
    const std::shared_ptr<SettingsController> settingsController = controller();
    const SettingsNotice saved = co_await settingsController->saveWorkTerms(terms);
    if (!self)
        co_return;
    if (saved.kind == SettingsNotice::Kind::error) {
        AppSnackBar::show(self, saved.text, AppSnackBarType::error, AppSnackBarAction{QStringLiteral("重试"), [self, terms] {
                                                                           if (self)
                                                                               spawn(self->saveWorkBackground(terms));
                                                                       }});
        co_return;
    }
    if (AppSnackBarHost* host = AppSnackBarHost::of(self))
        host->hideCurrentSnackBar();
    showNotice(self, saved);
}

QCoro::Task<void> SettingsPage::retryWorkTerms()
{
    const QPointer<SettingsPage> self(this);
    const std::shared_ptr<SettingsController> settingsController = controller();
    const SettingsTermsReload reloaded = co_await settingsController->reloadWorkTerms();
    if (!self)
        co_return;
    if (!reloaded.terms) {
        showNotice(self, reloaded.notice);
        co_return;
    }
    m_workTerms = *reloaded.terms;
    m_termsLoadFailed = false;
    m_workTermsCard->render(m_loaded, m_termsLoadFailed, m_workTerms);
}

QCoro::Task<void> SettingsPage::openNetworkProxy()
{
    if (!m_router)
        co_return;
    const QPointer<SettingsPage> self(this);
    ProviderContainer& container = m_container;
    co_await m_router->push(QString::fromLatin1(kNetworkRoute));
    if (!self)
        co_return;
    container.invalidate(proxyConfigProvider);
    const std::shared_ptr<SettingsController> settingsController = controller();
    const std::optional<ProxyConfig> proxy = co_await settingsController->reloadProxyConfig();
    if (self && proxy) {
        self->m_proxyConfig = *proxy;
        self->render();
    }
}

QCoro::Task<void> SettingsPage::logout()
{
    const std::shared_ptr<SettingsController> settingsController = controller();
    QCoro::Task<void> running = settingsController->logout(m_host);
    co_await running;
}

QCoro::Task<void> SettingsPage::deleteAccount()
{
    const std::shared_ptr<SettingsController> settingsController = controller();
    QCoro::Task<void> running = settingsController->deleteAccount(m_host);
    co_await running;
}

void SettingsPage::push(const QString& location)
{
    if (m_router)
        spawn(m_router->push(location));
}

} // namespace cf
