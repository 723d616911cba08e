#include "features/settings/ui/settings_page.h"

#include <utility>
#include <variant>

#include <QCursor>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/config/settings.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/session/meeting_controller.h"
#include "core/stats/stats.h"
#include "core/update/app_version.h"
#include "features/proxy/ui/proxy_config_panel.h"
#include "features/settings/logic/settings_host.h"
#include "features/terms/ui/terms_chip_input.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/first_show.h"
#include "ui/pages/page_navigation.h"
#include "ui/pages/slim_title_bar_slot.h"
#include "ui/pages/support_contact.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"
#include "ui/widgets/app_slider.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_switch.h"
#include "ui/window/desktop_shell.h"

namespace cf {

namespace {

const QString kLoadingText = QStringLiteral("设置加载中…");
constexpr int kMinutesStep = 5;
constexpr qreal kLoadingOpacity = 0.6;
constexpr int kTileSize = 36;
constexpr int kTileIconSize = 20;
constexpr int kTrailingIconSize = 18;
constexpr int kPageMargin = 32;
constexpr int kMaxContentWidth = 760;

QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize = 0, bool semiBold = false,
                   const QColor& color = QColor())
{
    QLabel* label = makePlainLabel(
        text, parent, {.pixelSize = pixelSize, .semiBold = semiBold, .wordWrap = true, .transparentForMouse = true});
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    return plainLabel(text, parent, 12, false, AppDesignTokens::of().textSecondary);
}

QWidget* groupHeading(const QString& text, QWidget* parent)
{
    auto* heading = plainLabel(text, parent, 16, true, AppDesignTokens::of().textSecondary);
    heading->setContentsMargins(0, 16, 0, 0);
    return heading;
}

// A card: optional title and subtitle, then the rows added to its layout.
QWidget* section(const QString& title, const QString& subtitle, QWidget* parent, QVBoxLayout** rows)
{
    auto* card = new ElevatedSurface(parent);
    card->setCornerRadius(12);
    card->setShadow(AppDesignTokens::of().shadowSm);
    card->setSurfaceColor(AppColorScheme::of().surface);
    card->setBorder(AppColorScheme::of().outlineVariant);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(8);
    if (!title.isEmpty())
        layout->addWidget(plainLabel(title, card, 16, true));
    if (!subtitle.isEmpty())
        layout->addWidget(secondaryLabel(subtitle, card));
    *rows = layout;
    return card;
}

using TileIcon = std::variant<AppIcon, AppSvgIcon>;

qreal pixelRatio(const QWidget* widget)
{
    return widget ? widget->devicePixelRatioF() : 1.0;
}

QLabel* iconLabel(AppSvgIcon icon, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFixedSize(size, size);
    label->setPixmap(appSvgIconPixmap(icon, size, color, pixelRatio(parent)));
    return label;
}

QLabel* iconTile(const TileIcon& icon, const QColor& background, const QColor& color, bool circular, QWidget* parent)
{
    const auto* painted = std::get_if<AppIcon>(&icon);
    const QPixmap glyph = painted
        ? appIconPixmap(*painted, kTileIconSize, color, pixelRatio(parent))
        : appSvgIconPixmap(std::get<AppSvgIcon>(icon), kTileIconSize, color, pixelRatio(parent));
    QLabel* tile = makeIconTile(glyph, kTileSize, circular ? kTileSize / 2 : 8, background, parent);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

struct NavigationLook {
    TileIcon icon;
    QColor tileBackground;
    QColor iconColor;
    bool circularTile = false;
    QColor titleColor;
};

// A tappable row: icon tile, title over subtitle, trailing chevron.
QPushButton* navigationRow(const QString& key, const QString& title, const QString& subtitle,
                           const NavigationLook& look, QWidget* parent, QLabel** subtitleLabel = nullptr)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(key);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(64);
    row->setAccessibleName(title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->setSpacing(12);
    layout->addWidget(iconTile(look.icon, look.tileBackground, look.iconColor, look.circularTile, row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, row, 15, true, look.titleColor));
    QLabel* second = secondaryLabel(subtitle, row);
    second->setObjectName(key + QStringLiteral("-subtitle"));
    // A button does not grow with its layout, so its texts stay on one line.
    second->setWordWrap(false);
    texts->addWidget(second);
    layout->addLayout(texts, 1);
    layout->addWidget(iconLabel(AppSvgIcon::chevronRight, kTrailingIconSize, AppDesignTokens::of().textSecondary, row));
    if (subtitleLabel)
        *subtitleLabel = second;
    return row;
}

NavigationLook subtleLook(TileIcon icon)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    return {icon, tokens.surfaceSubtle, tokens.textSecondary, false, QColor()};
}

NavigationLook dangerLook(AppSvgIcon icon)
{
    const QColor error = AppColorScheme::of().error;
    return {icon, AppDesignTokens::of().dangerContainer, error, true, error};
}

// A switch row: title, over a second line when one is asked for, the switch
// at the right.
AppSwitch* switchRow(const QString& key, const QString& title, QVBoxLayout* rows, QWidget* parent,
                     QLabel** subtitleLabel)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, row, 14));
    if (subtitleLabel) {
        QLabel* second = secondaryLabel(QString(), row);
        second->setObjectName(key + QStringLiteral("-subtitle"));
        texts->addWidget(second);
        *subtitleLabel = second;
    }
    layout->addLayout(texts, 1);
    auto* toggle = new AppSwitch(row);
    toggle->setObjectName(key);
    toggle->setAccessibleName(title);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    rows->addWidget(row);
    return toggle;
}

QString minutesText(int minutes)
{
    return QString::number(minutes) + QStringLiteral(" 分钟");
}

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
    list->addWidget(plainLabel(QStringLiteral("设置"), content, 30, true));
    list->addWidget(groupHeading(QStringLiteral("会议与转写"), content));
    list->addWidget(buildNoteStyleCard());
    list->addWidget(buildAsrLanguageCard());
    list->addWidget(buildWorkTermsCard());
    list->addWidget(groupHeading(QStringLiteral("录音与数据"), content));
    list->addWidget(buildRecordingCard());
    list->addWidget(buildAutoPauseCard());

    const AppDesignTokens& tokens = AppDesignTokens::of();
    QVBoxLayout* rows = nullptr;
    list->addWidget(section(QString(), QString(), content, &rows));
    QPushButton* recordings = navigationRow(
        QStringLiteral("settings-recording-management"), QStringLiteral("录音管理"),
        QStringLiteral("查看、导出、管理本地录音文件"),
        {AppIcon::audioFile, tokens.successContainer, tokens.success, false, QColor()}, content);
    connect(recordings, &QPushButton::clicked, this, [this] { push(QString::fromLatin1(kRecordingsRoute)); });
    rows->addWidget(recordings);

    list->addWidget(buildCloudCard());
    list->addWidget(buildStatsCard());

    list->addWidget(section(QString(), QString(), content, &rows));
    NavigationLook swapLook = subtleLook(AppSvgIcon::swap);
    swapLook.iconColor = tokens.textPrimary;
    QPushButton* migration =
        navigationRow(QStringLiteral("settings-device-migration"), QStringLiteral("设备迁移"),
                      QStringLiteral("导出加密备份到新设备，或从备份恢复数据"), swapLook, content);
    connect(migration, &QPushButton::clicked, this, [this] { push(QString::fromLatin1(kMigrationRoute)); });
    rows->addWidget(migration);

    list->addWidget(buildCloseBehaviorCard());
    list->addWidget(groupHeading(QStringLiteral("网络"), content));
    list->addWidget(section(QString(), QString(), content, &rows));
    QPushButton* proxy = navigationRow(QStringLiteral("settings-network-proxy-row"), QStringLiteral("网络代理"),
                                       kLoadingText, subtleLook(AppSvgIcon::globe), content, &m_proxySubtitle);
    connect(proxy, &QPushButton::clicked, this, [this] { spawn(openNetworkProxy()); });
    rows->addWidget(proxy);

    list->addWidget(buildAccountCard());
    list->addWidget(buildLegalCard());
    list->addWidget(buildAboutCard());
    list->addStretch(1);

    auto* centring = new QWidget(scroll);
    auto* centred = new QHBoxLayout(centring);
    centred->setContentsMargins(0, 0, 0, 0);
    // The list grows with the window up to its widest, then stays centred.
    centred->addStretch(1);
    centred->addWidget(content, 10);
    centred->addStretch(1);
    scroll->setWidget(centring);
}

QWidget* SettingsPage::buildNoteStyleCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = section(QStringLiteral("纪要风格"), QString(), this, &rows);
    QVBoxLayout* group = addRadioGroup(card, rows);
    const QList<std::pair<NoteStyle, QString>> styles{{NoteStyle::concise, QStringLiteral("简洁")},
                                                      {NoteStyle::detailed, QStringLiteral("详细")}};
    for (const auto& [style, caption] : styles) {
        addRadioChoice(group, caption, QStringLiteral("settings-note-style-") + storedText(style),
                       static_cast<int>(style), m_noteStyleChoices);
    }
    rows->addWidget(secondaryLabel(QStringLiteral("简洁模式生成重点摘要，详细模式包含更多讨论细节"), card));
    return card;
}

QWidget* SettingsPage::buildAsrLanguageCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = section(QStringLiteral("识别语言"), QStringLiteral("选择转写语言；切换后下一场会议和导入转写生效"),
                           this, &rows);
    QVBoxLayout* group = addRadioGroup(card, rows);
    group->setSpacing(2);
    for (AsrLanguage language : allAsrLanguages()) {
        addRadioChoice(group, asrLanguageLabel(language),
                       QStringLiteral("settings-asr-language-") + asrLanguageConfigValue(language),
                       static_cast<int>(language), m_asrChoices);
        if (language == AsrLanguage::zhEn) {
            QLabel* hint = secondaryLabel(QStringLiteral("推荐：中英混说会议"), group->parentWidget());
            hint->setContentsMargins(24, 0, 0, 4);
            group->addWidget(hint);
        }
    }
    return card;
}

QVBoxLayout* SettingsPage::addRadioGroup(QWidget* card, QVBoxLayout* rows)
{
    auto* group = new QWidget(card);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(group);
    m_radioGroups.push_back(group);
    return layout;
}

void SettingsPage::addRadioChoice(QVBoxLayout* group, const QString& caption, const QString& key, int value,
                                  QList<RadioChoice>& choices)
{
    auto* radio = new QRadioButton(caption, group->parentWidget());
    radio->setObjectName(key);
    setFormControlStyle(radio);
    group->addWidget(radio);
    choices.push_back({radio, value});
    connect(radio, &QRadioButton::clicked, this, [this, radio] { chooseRadio(radio); });
}

QWidget* SettingsPage::buildWorkTermsCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card =
        section(QStringLiteral("常用术语"),
                QStringLiteral("添加公司/团队专有术语，提升转写准确率（回车添加，可粘贴批量导入）"), this, &rows);
    m_workTermsBody = rows;
    return card;
}

QWidget* SettingsPage::buildRecordingCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card =
        section(QStringLiteral("录音本地备份"), QStringLiteral("会议录音加密存储于本地，不上传云端"), this, &rows);
    m_recordingSwitch = switchRow(QStringLiteral("settings-recording-enabled"), QStringLiteral("启用备份"), rows,
                                  card, nullptr);
    connect(m_recordingSwitch, &AppSwitch::toggled, this, &SettingsPage::onRecordingToggled);
    return card;
}

QSlider* SettingsPage::buildMinutesSlider(const QString& key, int minMinutes, int maxMinutes, QLabel** valueLabel,
                                          QWidget** row)
{
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    // The chosen value stands out and the upper bound stays quiet, so the
    // row does not read as a range from one to the other.
    *valueLabel = plainLabel(minutesText(minMinutes), line, 13, true, AppColorScheme::of().primary);
    (*valueLabel)->setObjectName(key + QStringLiteral("-value"));
    (*valueLabel)->setMinimumWidth(64);
    layout->addWidget(*valueLabel);
    // The slider moves in steps of five minutes.
    auto* slider = new AppSlider(Qt::Horizontal, line);
    slider->setObjectName(key);
    slider->setRange(minMinutes / kMinutesStep, maxMinutes / kMinutesStep);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    layout->addWidget(slider, 1);
    QLabel* bound = secondaryLabel(minutesText(maxMinutes), line);
    bound->setObjectName(key + QStringLiteral("-max"));
    layout->addWidget(bound);
    // The value rides along with the handle while it is dragged.
    connect(slider, &QSlider::sliderMoved, slider, [slider](int steps) {
        QToolTip::showText(QCursor::pos(), minutesText(steps * kMinutesStep), slider);
    });
    *row = line;
    return slider;
}

QWidget* SettingsPage::buildAutoPauseCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card =
        section(QStringLiteral("自动暂停"),
                QStringLiteral("长时间无发言自动暂停转写以节约转写成本；暂停超过上限自动结束会议"), this, &rows);
    m_autoPauseSwitch = switchRow(QStringLiteral("settings-auto-pause-enabled"), QStringLiteral("启用自动暂停"),
                                  rows, card, &m_autoPauseSubtitle);
    connect(m_autoPauseSwitch, &AppSwitch::toggled, this, &SettingsPage::onAutoPauseToggled);

    m_autoPauseSlider = buildMinutesSlider(QStringLiteral("settings-auto-pause-minutes"), kAutoPauseMinutesMin,
                                           kAutoPauseMinutesMax, &m_autoPauseValue, &m_autoPauseSliderRow);
    rows->addWidget(m_autoPauseSliderRow);
    connect(m_autoPauseSlider, &QSlider::valueChanged, this, &SettingsPage::onAutoPauseSlider);
    connect(m_autoPauseSlider, &QSlider::sliderReleased, this,
            [this] { persist(settings::autoPauseMinutes.keyText()); });

    rows->addWidget(secondaryLabel(QStringLiteral("暂停超过此时长自动结束会议"), card));
    QWidget* timeoutRow = nullptr;
    m_pauseTimeoutSlider = buildMinutesSlider(QStringLiteral("settings-pause-timeout-minutes"),
                                              kPauseTimeoutMinutesMin, kPauseTimeoutMinutesMax,
                                              &m_pauseTimeoutValue, &timeoutRow);
    rows->addWidget(timeoutRow);
    connect(m_pauseTimeoutSlider, &QSlider::valueChanged, this, &SettingsPage::onPauseTimeoutSlider);
    connect(m_pauseTimeoutSlider, &QSlider::sliderReleased, this,
            [this] { persist(settings::pauseTimeoutMinutes.keyText()); });
    return card;
}

QWidget* SettingsPage::buildCloudCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = section(QStringLiteral("云端功能"), QString(), this, &rows);
    m_cloudCard = card;
    m_cloudCardSubtitle = secondaryLabel(QString(), card);
    m_cloudCardSubtitle->setObjectName(QStringLiteral("settings-cloud-features-card-subtitle"));
    rows->addWidget(m_cloudCardSubtitle);
    m_cloudSwitch = switchRow(QStringLiteral("settings-cloud-features-enabled"), QStringLiteral("启用云端功能"),
                              rows, card, &m_cloudSubtitle);
    connect(m_cloudSwitch, &AppSwitch::toggled, this, [this](bool on) {
        if (!m_rendering)
            spawn(toggleCloudFeatures(on));
    });
    return card;
}

QWidget* SettingsPage::buildStatsCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = section(QStringLiteral("产品改进统计"),
                           QStringLiteral("匿名使用统计（功能使用与成败、耗时区间、崩溃类型计数）——不含任何会议内容；"
                                          "关闭后不再上报任何统计事件"),
                           this, &rows);
    m_statsSwitch = switchRow(QStringLiteral("settings-stats-enabled"), QStringLiteral("参与产品改进统计"), rows,
                              card, &m_statsSubtitle);
    connect(m_statsSwitch, &AppSwitch::toggled, this, [this](bool on) {
        if (!m_rendering)
            spawn(toggleStats(on));
    });
    auto* reset = new QPushButton(card);
    reset->setObjectName(QStringLiteral("settings-stats-reset-anon-id"));
    reset->setFlat(true);
    reset->setMinimumHeight(56);
    reset->setAccessibleName(QStringLiteral("重置匿名统计标识"));
    auto* layout = new QHBoxLayout(reset);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("重置匿名统计标识"), reset, 14));
    QLabel* resetHint = secondaryLabel(QStringLiteral("生成新的随机标识，与你的账号无任何关联"), reset);
    resetHint->setWordWrap(false);
    texts->addWidget(resetHint);
    layout->addLayout(texts, 1);
    layout->addWidget(iconLabel(AppSvgIcon::refresh, kTrailingIconSize, AppDesignTokens::of().textSecondary, reset));
    connect(reset, &QPushButton::clicked, this, [this] { spawn(resetAnonId()); });
    rows->addWidget(reset);
    return card;
}

QWidget* SettingsPage::buildCloseBehaviorCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = section(QStringLiteral("关闭行为"),
                           QStringLiteral("点击窗口关闭按钮（X）时的行为；会议录制中始终先确认"), this, &rows);
    QVBoxLayout* group = addRadioGroup(card, rows);
    const QList<std::pair<CloseBehavior, QString>> behaviors{{CloseBehavior::ask, QStringLiteral("每次询问")},
                                                             {CloseBehavior::tray, QStringLiteral("隐藏到系统托盘")},
                                                             {CloseBehavior::exit, QStringLiteral("直接退出")}};
    // Without a tray the choice stays visible (a stored one stays checked)
    // but cannot be taken, and says what a close does instead.
    const DesktopShell desktop = m_container.read(desktopShellProvider);
    const bool hasTray = desktop.hasSystemTray();
    for (const auto& [behavior, caption] : behaviors) {
        addRadioChoice(group, caption, QStringLiteral("settings-close-behavior-") + storedText(behavior),
                       static_cast<int>(behavior), m_closeChoices);
        if (behavior != CloseBehavior::tray || hasTray)
            continue;
        m_closeChoices.back().button->setEnabled(false);
        QLabel* reason = secondaryLabel(trayChoiceUnavailableReason(desktop.canMinimise()), group->parentWidget());
        reason->setObjectName(QStringLiteral("settings-close-behavior-tray-unavailable"));
        reason->setWordWrap(true);
        reason->setContentsMargins(24, 0, 0, 4);
        group->addWidget(reason);
    }
    return card;
}

QWidget* SettingsPage::buildAccountCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = section(QString(), QString(), this, &rows);
    QPushButton* logoutRow = navigationRow(QStringLiteral("settings-logout"), QStringLiteral("退出登录"),
                                           QStringLiteral("清除登录态，会议数据保留在本机"),
                                           dangerLook(AppSvgIcon::logout), card);
    connect(logoutRow, &QPushButton::clicked, this, [this] { spawn(logout()); });
    rows->addWidget(logoutRow);
    QPushButton* deleteRow = navigationRow(QStringLiteral("settings-delete-account"), QStringLiteral("注销账号"),
                                           QStringLiteral("永久删除云端账号数据，不可恢复"),
                                           dangerLook(AppSvgIcon::personRemove), card);
    connect(deleteRow, &QPushButton::clicked, this, [this] { spawn(deleteAccount()); });
    rows->addWidget(deleteRow);
    return card;
}

QWidget* SettingsPage::buildLegalCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = section(QString(), QString(), this, &rows);
    QPushButton* terms =
        navigationRow(QStringLiteral("settings-terms"), QStringLiteral("服务条款"),
                      QStringLiteral("服务使用约定与责任说明（V1.1）"),
                      subtleLook(AppIcon::documentOutline), card);
    connect(terms, &QPushButton::clicked, this, [this] { push(QString::fromLatin1(kTermsRoute)); });
    rows->addWidget(terms);
    QPushButton* privacy = navigationRow(QStringLiteral("settings-privacy-policy"), QStringLiteral("隐私政策"),
                                         QStringLiteral("查看我们如何处理你的数据（V1.3）"),
                                         subtleLook(AppSvgIcon::shield), card);
    connect(privacy, &QPushButton::clicked, this, [this] { push(QString::fromLatin1(kPrivacyRoute)); });
    rows->addWidget(privacy);
    return card;
}

QWidget* SettingsPage::buildAboutCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = section(QString(), QString(), this, &rows);
    rows->addWidget(plainLabel(QStringLiteral("Confera v") + QString::fromLatin1(appVersion()), card, 14, true));
    rows->addWidget(secondaryLabel(QStringLiteral("隐私优先的智能会议助手"), card));
    QLabel* feedback = secondaryLabel(QStringLiteral("反馈邮箱：") + supportEmail(), card);
    feedback->setObjectName(QStringLiteral("settings-feedback-email"));
    rows->addWidget(feedback);
    return card;
}

void SettingsPage::render()
{
    const SettingsViewState state = settings();
    const bool meeting = currentMeeting();
    m_rendering = true;

    for (QWidget* group : std::as_const(m_radioGroups)) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(group->graphicsEffect());
        if (!m_loaded && !effect) {
            effect = new QGraphicsOpacityEffect(group);
            effect->setOpacity(kLoadingOpacity);
            group->setGraphicsEffect(effect);
        } else if (m_loaded && effect) {
            group->setGraphicsEffect(nullptr);
        }
        group->setAttribute(Qt::WA_TransparentForMouseEvents, !m_loaded);
    }
    checkChoice(m_noteStyleChoices, static_cast<int>(state.noteStyle));
    checkChoice(m_asrChoices, static_cast<int>(state.asrLanguage));
    checkChoice(m_closeChoices, static_cast<int>(state.closeBehavior));

    m_recordingSwitch->setEnabled(m_loaded);
    m_recordingSwitch->setChecked(state.recordingEnabled);

    m_autoPauseSwitch->setEnabled(m_loaded);
    m_autoPauseSwitch->setChecked(state.autoPauseEnabled);
    m_autoPauseSubtitle->setText(state.autoPauseEnabled
                                     ? QStringLiteral("无发言 %1 分钟后自动暂停").arg(state.autoPauseMinutes)
                                     : QStringLiteral("已关闭"));
    m_autoPauseSliderRow->setVisible(state.autoPauseEnabled);
    m_autoPauseSlider->setEnabled(m_loaded);
    m_autoPauseSlider->setValue(state.autoPauseMinutes / kMinutesStep);
    m_autoPauseValue->setText(minutesText(state.autoPauseMinutes));
    m_pauseTimeoutSlider->setEnabled(m_loaded);
    m_pauseTimeoutSlider->setValue(state.pauseTimeoutMinutes / kMinutesStep);
    m_pauseTimeoutValue->setText(minutesText(state.pauseTimeoutMinutes));

    m_cloudSwitch->setEnabled(m_loaded && !meeting);
    m_cloudSwitch->setChecked(state.cloudFeaturesEnabled);
    if (meeting) {
        m_cloudSubtitle->setText(QStringLiteral("会议进行中，结束后可修改"));
        m_cloudCardSubtitle->setText(QStringLiteral("会议进行中，结束后可修改（进行中的会议不受开关影响）"));
    } else {
        m_cloudSubtitle->setText(!m_loaded                     ? kLoadingText
                                 : state.cloudFeaturesEnabled ? QStringLiteral("实时转写、智能纪要、问答可用")
                                                              : QStringLiteral("已停用，仅本地功能可用"));
        m_cloudCardSubtitle->setText(QStringLiteral("关闭后不再上传音频与文本到云端，实时转写、智能纪要、问答与导入转写将停用，"
                                                    "本地录音与历史记录不受影响"));
    }

    m_statsSwitch->setEnabled(m_loaded);
    m_statsSwitch->setChecked(state.statsEnabled);
    m_statsSubtitle->setText(!m_loaded              ? kLoadingText
                             : state.statsEnabled ? QStringLiteral("匿名统计开启中")
                                                  : QStringLiteral("已关闭，不再上报"));

    m_proxySubtitle->setText(settingsProxySubtitle(m_proxyConfig));
    m_rendering = false;
}

void SettingsPage::renderWorkTerms()
{
    // Later: the retry button that asked for this may still be in its click.
    if (m_workTermsContent) {
        m_workTermsContent->hide();
        m_workTermsContent->deleteLater();
        m_workTermsContent = nullptr;
    }
    if (!m_loaded)
        return;
    if (m_termsLoadFailed) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(plainLabel(QStringLiteral("术语加载失败，加载成功前不可编辑"), row, 0, false,
                                     AppDesignTokens::of().dangerText),
                          1);
        auto* retry = new QPushButton(QStringLiteral("重试加载"), row);
        retry->setObjectName(QStringLiteral("settings-work-terms-retry"));
        setButtonVariant(retry, AppButtonVariant::text);
        connect(retry, &QPushButton::clicked, this, [this] { spawn(retryWorkTerms()); });
        layout->addWidget(retry);
        m_workTermsContent = row;
    } else {
        QPointer<SettingsPage> self(this);
        m_workTermsContent = new TermsChipInput(
            m_workTerms,
            [self](const QList<QString>& terms) {
                if (self)
                    spawn(self->saveWorkBackground(terms));
            },
            QStringLiteral("settings-work-terms"), this);
    }
    m_workTermsBody->addWidget(m_workTermsContent);
}

void SettingsPage::chooseRadio(QAbstractButton* button)
{
    if (!m_loaded) {
        // Before the stored values are known a choice would overwrite them.
        render();
        return;
    }
    const std::shared_ptr<SettingsController> settingsController = controller();
    if (const std::optional<int> style = chosenValue(m_noteStyleChoices, button)) {
        settingsController->setNoteStyle(static_cast<NoteStyle>(*style));
        persist(settings::noteStyle.keyText());
        return;
    }
    if (const std::optional<int> language = chosenValue(m_asrChoices, button)) {
        settingsController->setAsrLanguage(static_cast<AsrLanguage>(*language));
        persist(settings::asrLanguage.keyText());
        return;
    }
    if (const std::optional<int> behavior = chosenValue(m_closeChoices, button)) {
        settingsController->setCloseBehavior(static_cast<CloseBehavior>(*behavior));
        persist(settings::closeBehavior.keyText());
    }
}

void SettingsPage::checkChoice(const QList<RadioChoice>& choices, int value)
{
    for (const RadioChoice& choice : choices)
        choice.button->setChecked(choice.value == value);
}

std::optional<int> SettingsPage::chosenValue(const QList<RadioChoice>& choices, const QAbstractButton* button)
{
    for (const RadioChoice& choice : choices) {
        if (choice.button == button)
            return choice.value;
    }
    return std::nullopt;
}

void SettingsPage::onRecordingToggled(bool on)
{
    if (m_rendering || !m_loaded)
        return;
    controller()->toggleRecordingEnabled();
    persist(settings::recordingEnabled.keyText());
    Stats::logCount(QStringLiteral("recording_backup_toggled"), {{QStringLiteral("value"), onOff(on)}});
}

void SettingsPage::onAutoPauseToggled(bool on)
{
    if (m_rendering || !m_loaded)
        return;
    controller()->setAutoPauseEnabled(on);
    persist(settings::autoPauseEnabled.keyText());
}

void SettingsPage::onAutoPauseSlider(int steps)
{
    if (m_rendering || !m_loaded)
        return;
    controller()->setAutoPauseMinutes(steps * kMinutesStep);
    // A drag is stored when it ends; a change by keyboard or wheel at once.
    if (!m_autoPauseSlider->isSliderDown())
        persist(settings::autoPauseMinutes.keyText());
}

void SettingsPage::onPauseTimeoutSlider(int steps)
{
    if (m_rendering || !m_loaded)
        return;
    controller()->setPauseTimeoutMinutes(steps * kMinutesStep);
    if (!m_pauseTimeoutSlider->isSliderDown())
        persist(settings::pauseTimeoutMinutes.keyText());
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

void SettingsPage::persist(const QString& key)
{
    controller()->persist(key, m_host);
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
    renderWorkTerms();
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
    AppSwitch* control = m_cloudSwitch;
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
    renderWorkTerms();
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

NetworkProxyPage::NetworkProxyPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
{
    setObjectName(QStringLiteral("page-settings-network"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    QToolButton* back = makeBackButton(QStringLiteral("settings-network-back"), bar);
    connect(back, &QToolButton::clicked, this, [this] { popOrGo(m_router, QString::fromLatin1(kSettingsRoute)); });
    barLayout->addWidget(back);
    barLayout->addWidget(plainLabel(QStringLiteral("网络代理"), bar, 16, true), 1);
    layout->addWidget(bar);

    QScrollArea* scroll = makeVerticalScrollArea(this);
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(kPageMargin, 16, kPageMargin, kPageMargin);
    bodyLayout->addWidget(new ProxyConfigPanel(container, body));
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
}

NetworkProxyPage::~NetworkProxyPage() = default;

} // namespace cf
