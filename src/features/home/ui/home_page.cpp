#include "features/home/ui/home_page.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/logging/cf_log.h"
#include "core/meetings/meeting_card_rules.h"
#include "core/meetings/meeting_day_group.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/routing/route_paths.h"
#include "core/session/import_failures.h"
#include "core/session/meeting_controller.h"
#include "features/home/logic/home_page_rules.h"
#include "features/home/ui/home_widgets.h"
#include "features/library/ui/meeting_open_route.h"
#include "features/library/ui/resume_dialog.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/first_show.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_empty_state.h"
#include "ui/widgets/app_error_view.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_spinner.h"
#include "ui/widgets/meeting_status_widgets.h"

namespace cf {

namespace {

constexpr int kContentMaxWidth = 820;
const QString kLogTag = QStringLiteral("home");

// The list the page draws: a reload keeps the list it replaces on screen,
// a failed load shows none (so no banner stands on stale data).
QList<Meeting> shownMeetings(const AsyncValue<QList<Meeting>>& state)
{
    if (state.hasError() && !state.isLoading())
        return {};
    if (const QList<Meeting>* meetings = state.valueOrNull())
        return *meetings;
    return {};
}

} // namespace

HomePage::HomePage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("page-home"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = makeVerticalScrollArea(this);
    scroll->setWidget(buildContent());
    column->addWidget(scroll);

    m_container.listen(
        meetingsListProvider, this,
        [this](const std::optional<AsyncValue<QList<Meeting>>>&, const AsyncValue<QList<Meeting>>&) { render(); });
    m_container.listen(meetingControllerProvider, this,
                       [this](const std::optional<MeetingViewState>& previous, const MeetingViewState& next) {
                           if (!previous || previous->currentRecordingId != next.currentRecordingId)
                               render();
                       });
    render();
    runAfterFirstShow(this, [this] { loadIfNeeded(); });
}

HomePage::~HomePage() = default;

RecoveryBanner* HomePage::recoveryBanner() const
{
    return m_banner;
}

QWidget* HomePage::buildContent()
{
    const AppColorScheme& colors = AppColorScheme::of();
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* outer = new QWidget;
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(32, 24, 32, 32);
    auto* content = new QWidget(outer);
    content->setMaximumWidth(kContentMaxWidth);
    centring->addStretch(1);
    centring->addWidget(content, 1000);
    centring->addStretch(1);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    m_bannerSlot = new QVBoxLayout;
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerSlot);

    auto* welcome = new QHBoxLayout;
    auto* greetingColumn = new QVBoxLayout;
    greetingColumn->setSpacing(6);
    m_greeting = makePlainLabel(QString(), content, {.font = appFont(AppTextStyle::pageTitle)});
    m_greeting->setObjectName(QStringLiteral("home-greeting"));
    greetingColumn->addWidget(m_greeting);
    greetingColumn->addWidget(
        makePlainLabel(QStringLiteral("开始一场新会议，或导入已有录音"), content,
                       {.font = appFont(AppTextStyle::secondary), .color = tokens.textSecondary}));
    welcome->addLayout(greetingColumn, 1);
    m_date =
        makePlainLabel(QString(), content, {.font = appFont(AppTextStyle::secondary), .color = tokens.textSecondary});
    m_date->setObjectName(QStringLiteral("home-date"));
    welcome->addWidget(m_date, 0, Qt::AlignTop);
    column->addLayout(welcome);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    auto* newMeeting = new CtaCard({.icon = AppIcon::recordDot,
                                    .iconBackground = colors.primary,
                                    .iconColor = colors.onPrimary,
                                    .title = QStringLiteral("开始会议"),
                                    .subtitle = QStringLiteral("实时录音转写并生成会议纪要"),
                                    .actionLabel = QStringLiteral("立即开始"),
                                    .onTap = [this] { go(kPreMeetingRoute); }},
                                   content);
    newMeeting->setObjectName(QStringLiteral("home-cta-new-meeting"));
    auto* import = new CtaCard({.icon = AppIcon::uploadFile,
                                .iconBackground = colors.primaryContainer,
                                .iconColor = colors.primary,
                                .title = QStringLiteral("导入音视频"),
                                .subtitle = QStringLiteral("导入音视频文件，离线转写并生成纪要"),
                                .actionLabel = QStringLiteral("选择文件"),
                                .onTap = [this] { go(kImportingRoute); }},
                               content);
    import->setObjectName(QStringLiteral("home-cta-import"));
    for (CtaCard* card : {newMeeting, import}) {
        card->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:16px;}")
                                .arg(card->objectName(), colors.surface.name(), colors.outlineVariant.name()));
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);

    auto* heading = new QHBoxLayout;
    heading->addWidget(makePlainLabel(QStringLiteral("最近会议"), content, {.font = appFont(AppTextStyle::title)}));
    heading->addStretch(1);
    // The open action items of all meetings are otherwise out of reach.
    auto* todos = new QPushButton(QStringLiteral("我的待办"), content);
    todos->setObjectName(QStringLiteral("home-todos"));
    setButtonVariant(todos, AppButtonVariant::text);
    todos->setAutoDefault(false);
    connect(todos, &QPushButton::clicked, this, [this] { go(kTodosRoute); });
    heading->addWidget(todos);
    auto* viewAll = new QPushButton(QStringLiteral("查看全部 →"), content);
    viewAll->setObjectName(QStringLiteral("home-view-all"));
    setButtonVariant(viewAll, AppButtonVariant::text);
    viewAll->setAutoDefault(false);
    connect(viewAll, &QPushButton::clicked, this, [this] { go(kMeetingsRoute); });
    heading->addWidget(viewAll);
    column->addLayout(heading);

    m_recent = new QStackedWidget(content);
    auto* spinner = new AppSpinner;
    spinner->setObjectName(QStringLiteral("home-recent-loading"));
    m_recentLoading = new QWidget;
    auto* loadingRow = new QHBoxLayout(m_recentLoading);
    loadingRow->addWidget(spinner, 0, Qt::AlignCenter);
    m_recentError = new AppErrorView(QStringLiteral("最近会议加载失败"),
                                     [this] { spawn(m_container.controller(meetingsListProvider)->load()); });
    m_recentError->setObjectName(QStringLiteral("home-recent-error"));
    m_recentEmpty = new AppEmptyState({.icon = std::nullopt,
                                       .title = QStringLiteral("暂无会议记录"),
                                       .subtitle = std::nullopt,
                                       .actionLabel = std::nullopt,
                                       .onAction = {}});
    m_recentEmpty->setObjectName(QStringLiteral("home-recent-empty"));
    m_recentList = new QWidget;
    m_recentList->setObjectName(QStringLiteral("home-recent-list"));
    auto* listColumn = new QVBoxLayout(m_recentList);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    for (QWidget* body : {m_recentLoading, m_recentError, m_recentEmpty, m_recentList})
        m_recent->addWidget(body);
    column->addWidget(m_recent);
    column->addStretch(1);
    return outer;
}

void HomePage::render()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_greeting->setText(homeGreeting(now.time().hour()));
    m_date->setText(homeDateString(now.date()));
    renderBanner(shownMeetings(m_container.read(meetingsListProvider)));
    renderRecent();
}

void HomePage::renderBanner(const QList<Meeting>& meetings)
{
    const std::optional<Meeting> orphan = recoveryBannerMeeting(
        meetings, m_container.read(meetingControllerProvider).currentRecordingId, m_dismissedRecoveryIds);
    // The same orphan keeps its banner, so a running tap stays busy on it.
    if (orphan && m_banner && m_banner->meeting().id == orphan->id) {
        m_banner->setMeeting(*orphan);
        return;
    }
    if (m_banner)
        delete m_banner.data();
    if (!orphan)
        return;
    const QString id = orphan->id;
    m_banner = new RecoveryBanner(
        *orphan, [this] { spawn(tapRecoveryBanner()); },
        [this, id] {
            m_dismissedRecoveryIds.insert(id);
            render();
        },
        this);
    m_bannerSlot->addWidget(m_banner);
}

void HomePage::renderRecent()
{
    const AsyncValue<QList<Meeting>> state = m_container.read(meetingsListProvider);
    if (state.isLoading()) {
        m_recent->setCurrentWidget(m_recentLoading);
        return;
    }
    if (state.hasError()) {
        m_recent->setCurrentWidget(m_recentError);
        return;
    }
    const QList<Meeting> recent = recentMeetings(shownMeetings(state));
    if (recent.isEmpty()) {
        m_recent->setCurrentWidget(m_recentEmpty);
        return;
    }
    QLayout* column = m_recentList->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<QString> current = m_container.read(meetingControllerProvider).currentRecordingId;
    const std::shared_ptr<ImportFailureReasons> failures = m_container.read(importFailureReasonsProvider);
    for (const MeetingListItem& item : groupMeetingsByDay(recent)) {
        if (const auto* header = std::get_if<MeetingGroupHeader>(&item)) {
            column->addWidget(new MeetingDayHeader(header->label, m_recentList));
            continue;
        }
        const Meeting meeting = std::get<MeetingRow>(item).meeting;
        column->addWidget(new RecentMeetingItem(meeting, isCurrentRecording(meeting, current),
                                                failures->reasonOf(meeting.id),
                                                [this, meeting] { openRecentMeeting(meeting); }, m_recentList));
    }
    m_recent->setCurrentWidget(m_recentList);
}

void HomePage::loadIfNeeded()
{
    const std::shared_ptr<MeetingsListController> list = m_container.controller(meetingsListProvider);
    if (list->needsLoad())
        spawn(list->load());
}

void HomePage::go(const char* route)
{
    if (m_router)
        m_router->go(QString::fromLatin1(route));
}

void HomePage::openRecentMeeting(const Meeting& meeting)
{
    if (!m_router)
        return;
    const MeetingOpenKind kind =
        meetingOpenKind(meeting, m_container.read(meetingControllerProvider).currentRecordingId);
    if (kind == MeetingOpenKind::recoveryDialog) {
        // The meetings page offers the recovery of an orphan.
        m_router->go(QString::fromLatin1(kMeetingsRoute));
        return;
    }
    if (goToMeetingScreen(*m_router, kind, meeting))
        return;
    cfWarn(kLogTag, QStringLiteral("open refused: unusable meeting id"));
    AppSnackBar::error(this, QStringLiteral("无法打开该会议"));
}

QCoro::Task<void> HomePage::tapRecoveryBanner()
{
    if (!m_banner || m_banner->isBusy() || m_bannerTapRunning)
        co_return;
    m_bannerTapRunning = true;
    const QPointer<HomePage> self(this);
    const QPointer<RecoveryBanner> banner = m_banner;
    const Meeting shown = banner->meeting();
    co_await m_container.controller(meetingsListProvider)->load();
    if (!self)
        co_return;
    m_bannerTapRunning = false;
    Meeting meeting = shown;
    // Held here: the list it points into lives as long as the value read.
    const auto loaded = m_container.read(meetingsListProvider);
    if (const QList<Meeting>* reloaded = loaded.valueOrNull()) {
        for (const Meeting& candidate : *reloaded) {
            if (candidate.id == shown.id) {
                meeting = candidate;
                break;
            }
        }
    }
    // The reload may have taken the banner away (the meeting no longer
    // records, or is gone); the dialog still opens, with what the reload
    // says. Only this run's own meeting is refused: archiving it would
    // abort the meeting being recorded now.
    if (isCurrentMeeting(meeting, m_container.read(meetingControllerProvider).currentRecordingId)) {
        AppSnackBar::show(this, QStringLiteral("这场会议正在进行中，无需恢复"), AppSnackBarType::info);
        co_return;
    }
    std::function<void(bool)> onProcessing = [banner](bool busy) {
        if (banner)
            banner->setBusy(busy);
    };
    co_await showResumeDialog(this, m_container, m_router, std::move(meeting), ResumeDialogCaller::homeBanner,
                              std::move(onProcessing));
}

} // namespace cf
