/*
 * Assembles the settings page: a scroll area of grouped cards wired to a settings controller,
 * which is built around a ScreenHost through which the controller shows notices, asks questions
 * and opens routes on this page. Card signals go to the controller. Each stateChanged re-renders
 * every card from the controller's state, but the work terms card is re-rendered only when its
 * loaded flag, failure flag or terms differ from what it last showed. When opened with a landing,
 * the page scrolls to the cloud features card and, once loaded, focuses its switch. Longer
 * operations run as spawned coroutines.
 */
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

#include "core/routing/route_paths.h"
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

} // namespace

// Builds the proxy row's second line. With no config yet it returns the loading text. The address
// is the host, followed by ":port" only when the port is positive. For example, mode on with host
// gw and port 8080 gives "已开启 · gw:8080", mode off with an empty host gives "未配置", and mode on
// with an empty host gives "已开启 · " with nothing after it.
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

// Adapter through which the controller calls back; it holds the page by QPointer, so page-bound
// callbacks that arrive after the page is gone do nothing.
class SettingsPage::ScreenHost final : public SettingsHost {
public:
    explicit ScreenHost(SettingsPage* page)
        : m_page(page)
    {
    }

    void notify(const SettingsNotice& notice) override
    {
        // A notice that must outlast the page goes to the root snack bar host; if that host is
        // absent, the notice falls through to the page like any other.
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
        if (!m_page)
            return;
        // replacesShown hides the current snack bar first, so the new notice takes its place.
        if (notice.replacesShown) {
            if (AppSnackBarHost* host = AppSnackBarHost::of(m_page))
                host->hideCurrentSnackBar();
        }
        showNotice(m_page, notice);
    }

    void offerTermsSaveRetry(const SettingsNotice& notice, QList<QString> terms) override
    {
        if (m_page)
            m_page->offerTermsSaveRetry(notice, std::move(terms));
    }

    // ask itself returns false when the page is already gone.
    QCoro::Task<bool> confirm(SettingsQuestion question) override { return ask(m_page, std::move(question)); }

    QCoro::Task<bool> openNetworkProxy() override
    {
        // Returns false when there is no page or no router to push onto.
        if (!m_page || !m_page->m_router)
            co_return false;
        // The router is copied into a local QPointer, so the coroutine does not reach through
        // m_page after it suspends.
        const QPointer<Router> router = m_page->m_router;
        // Named before the co_await: see src/platform/async/README.md.
        QCoro::Task<RouteArgument> pushing = router->push(QString::fromLatin1(kNetworkRoute));
        co_await pushing;
        // Returns true once the push task finishes, whatever route argument it yields.
        co_return true;
    }

private:
    QPointer<SettingsPage> m_page;
};

SettingsPage::SettingsPage(ProviderContainer& container, Router* router, QWidget* parent,
                           std::optional<SettingsLanding> landing)
    : QWidget(parent)
    , m_router(router)
    , m_host(std::make_shared<ScreenHost>(this))
    , m_controller(composeSettingsPageController(container, m_host))
    , m_landing(landing)
{
    setObjectName(QStringLiteral("page-settings"));
    buildPage(container);
    // With a landing, the scroll waits until the page is first shown, because showLanding does
    // nothing while the page is hidden.
    if (m_landing)
        runAfterFirstShow(this, [this] { showLanding(); });
    // Connected before the first render, so every later state change repaints the cards; the
    // direct render shows the state before loading.
    connect(m_controller.get(), &ControllerBase::stateChanged, this, &SettingsPage::render);
    render();
    // Started as a task of its own, so that the page is first shown loading.
    spawn(m_controller->load());
}

SettingsPage::~SettingsPage() = default;

bool SettingsPage::isLoaded() const
{
    return m_controller->state().loaded;
}

void SettingsPage::buildPage(ProviderContainer& container)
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
    // The width cap is 760 plus 32 on each side, 824 pixels, so the cards themselves stay at most
    // 760 wide.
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
    // Recording management uses its own success-coloured tile rather than one of the shared looks.
    QPushButton* recordings = m_recordingsCard->addRow(
        QStringLiteral("settings-recording-management"), QStringLiteral("录音管理"),
        QStringLiteral("查看、导出、管理本地录音文件"),
        {AppIcon::audioFile, tokens.successContainer, tokens.success, false, QColor()});
    connect(recordings, &QPushButton::clicked, this, [this] { push(QString::fromLatin1(kRecordingsRoute)); });
    list->addWidget(m_cloudCard = new CloudFeaturesCard(content));
    list->addWidget(m_statsCard = new StatsCard(content));
    list->addWidget(m_migrationCard = new NavigationCard(content));
    settings_ui::NavigationLook swapLook = settings_ui::subtleLook(AppSvgIcon::swap);
    // The swap icon is drawn in the primary text colour on the subtle tile.
    swapLook.iconColor = tokens.textPrimary;
    QPushButton* migration = m_migrationCard->addRow(QStringLiteral("settings-device-migration"),
                                                     QStringLiteral("设备迁移"),
                                                     QStringLiteral("导出加密备份到新设备，或从备份恢复数据"), swapLook);
    connect(migration, &QPushButton::clicked, this, [this] { push(QString::fromLatin1(kMigrationRoute)); });
    // The close card is given the desktop shell read from the container once, here.
    list->addWidget(m_closeBehaviorCard = new CloseBehaviorCard(container.read(desktopShellProvider), content));

    list->addWidget(settings_ui::groupHeading(QStringLiteral("网络"), content));
    list->addWidget(m_networkCard = new NavigationCard(content));
    // m_proxySubtitle is kept so render can replace the loading text with the proxy summary.
    QPushButton* proxy = m_networkCard->addRow(QStringLiteral("settings-network-proxy-row"), QStringLiteral("网络代理"),
                                               kLoadingText, settings_ui::subtleLook(AppSvgIcon::globe),
                                               &m_proxySubtitle);
    connect(proxy, &QPushButton::clicked, this, [this] { spawn(m_controller->openNetworkProxy()); });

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
    // Cards are wired only after they all exist, since connectCards uses every card pointer.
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
            [this](const QList<QString>& terms) { spawn(m_controller->saveWorkTerms(terms)); });
    connect(m_workTermsCard, &WorkTermsCard::retryRequested, this,
            [this] { spawn(m_controller->reloadWorkTerms()); });
    // Recording toggles go straight to the controller, without the re-render that choose performs
    // on a refusal.
    connect(m_recordingCard, &RecordingCard::toggled, this,
            [this](bool on) { m_controller->toggleRecordingEnabled(on); });
    connect(m_autoPauseCard, &AutoPauseCard::autoPauseToggled, this,
            [this](bool on) { m_controller->choose(settings::autoPauseEnabled, on); });
    // A drag is stored when it ends; a change by keyboard or wheel at once.
    connect(m_autoPauseCard, &AutoPauseCard::autoPauseMinutesChanged, this,
            [this](int minutes, bool settled) { m_controller->choose(settings::autoPauseMinutes, minutes, settled); });
    connect(m_autoPauseCard, &AutoPauseCard::autoPauseMinutesReleased, this,
            [this] { m_controller->persist(settings::autoPauseMinutes); });
    connect(m_autoPauseCard, &AutoPauseCard::pauseTimeoutMinutesChanged, this, [this](int minutes, bool settled) {
        m_controller->choose(settings::pauseTimeoutMinutes, minutes, settled);
    });
    connect(m_autoPauseCard, &AutoPauseCard::pauseTimeoutMinutesReleased, this,
            [this] { m_controller->persist(settings::pauseTimeoutMinutes); });
    connect(m_cloudCard, &CloudFeaturesCard::toggled, this,
            [this](bool on) { spawn(m_controller->toggleCloudFeatures(on)); });
    connect(m_statsCard, &StatsCard::toggled, this, [this](bool on) { spawn(m_controller->toggleStats(on)); });
    connect(m_statsCard, &StatsCard::resetRequested, this, [this] { spawn(m_controller->resetAnonId()); });
    connect(m_accountCard, &AccountCard::logoutRequested, this, [this] { spawn(m_controller->logout()); });
    connect(m_accountCard, &AccountCard::deletionRequested, this, [this] { spawn(m_controller->deleteAccount()); });
    // opened already carries the route, so it connects directly to push.
    connect(m_legalCard, &LegalCard::opened, this, &SettingsPage::push);
}

void SettingsPage::render()
{
    const SettingsPageViewState& page = m_controller->state();
    const SettingsViewState& state = page.settings;
    m_noteStyleCard->render(state.noteStyle, page.loaded);
    m_asrLanguageCard->render(state.asrLanguage, page.loaded);
    m_closeBehaviorCard->render(state.closeBehavior, page.loaded);
    m_recordingCard->render(state.recordingEnabled, page.loaded);
    m_autoPauseCard->render(state, page.loaded);
    m_cloudCard->render(state.cloudFeaturesEnabled, page.loaded, page.meetingCurrent);
    m_statsCard->render(state.statsEnabled, page.loaded);
    m_proxySubtitle->setText(settingsProxySubtitle(page.proxy));

    // Work terms are compared as a whole against what was last shown, so other state changes do
    // not re-render that card.
    const TermsShown terms{page.loaded, page.termsLoadFailed, page.workTerms};
    if (terms == m_termsShown)
        return;
    // justLoaded is true only on the first render after loading completes, which is when a pending
    // landing is tried again.
    const bool justLoaded = page.loaded && !m_termsShown.loaded;
    m_termsShown = terms;
    m_workTermsCard->render(terms.loaded, terms.loadFailed, terms.terms);
    // After the frame: the loaded work terms change the height above the card.
    if (justLoaded && m_landing)
        QTimer::singleShot(0, this, [this] { showLanding(); });
}

template <typename T>
void SettingsPage::choose(const Setting<T>& setting, T value)
{
    // A false return means the controller did not take the value, so render resets the cards to
    // the stored value and undoes the choice the user clicked.
    if (!m_controller->choose(setting, value))
        render();
}

void SettingsPage::showNotice(QWidget* host, const SettingsNotice& notice)
{
    // Kind none shows nothing; each other kind maps to the matching snack bar.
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

// Static and taking a QPointer, so a page deleted before the call yields false instead of a
// dialog.
QCoro::Task<bool> SettingsPage::ask(QPointer<SettingsPage> page, SettingsQuestion question)
{
    if (!page)
        co_return false;
    AppConfirmDialogOptions dialog;
    // Every question is shown as destructive.
    dialog.isDestructive = true;
    dialog.title = question.title;
    dialog.message = question.message;
    dialog.confirmLabel = question.confirmLabel;
    dialog.cancelKey = question.cancelKey;
    dialog.confirmKey = question.confirmKey;
    const ConfirmOutcome confirmed = co_await AppConfirmDialog::show(page, dialog);
    // Compares the outcome with true, so any other outcome counts as a refusal.
    co_return confirmed == true;
}

void SettingsPage::offerTermsSaveRetry(const SettingsNotice& notice, QList<QString> terms)
{
    // The retry action holds a QPointer and the terms moved into it, so pressing it after the page
    // is gone does nothing.
    const QPointer<SettingsPage> self(this);
    AppSnackBar::show(this, notice.text, AppSnackBarType::error,
                      AppSnackBarAction{QStringLiteral("重试"), [self, terms = std::move(terms)] {
                                            if (self)
                                                spawn(self->m_controller->saveWorkTerms(terms));
                                        }});
}

void SettingsPage::showLanding()
{
    // Called after the first show and again when the terms first load; it does nothing when the
    // page is hidden or no landing is left.
    if (!m_landing || !m_scroll || !isVisible())
        return;
    QWidget* card = m_cloudCard;
    QWidget* control = m_cloudCard->control();
    QWidget* list = m_scroll->widget();
    // Puts the card's top half the page margin, 16 pixels, below the top of the viewport; for
    // example, a card at y=900 in the list gives a scroll value of 884.
    m_scroll->verticalScrollBar()->setValue(card->mapTo(list, QPoint(0, 0)).y() - kPageMargin / 2);
    // Before loading only the scroll happens and the landing is kept, so the call after loading
    // scrolls again with the final heights.
    if (!isLoaded())
        return;
    // Cleared so that later renders never scroll or refocus again.
    m_landing.reset();
    // A meeting in progress keeps the switch disabled: the card says why.
    if (control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

void SettingsPage::push(const QString& location)
{
    // Without a router the call does nothing.
    if (m_router)
        spawn(m_router->push(location));
}

} // namespace cf
