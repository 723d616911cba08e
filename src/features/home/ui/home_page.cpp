/*
 * Builds the home page once and then redraws it from its HomeController's state. The constructor
 * lays out a centred, scrollable column with buildContent, keeps the widgets that change in member
 * pointers, and connects the controller's stateChanged signal to render, which rewrites the
 * greeting, date, recovery banner and recent-meeting stack. The page is also the controller's
 * HomeHost, so the controller's navigation, snack bars and resume dialog come back through the
 * private overrides at the end of the file. Taps on the cards, buttons, rows and banner either
 * navigate directly or hand the action to the controller.
 */
#include "features/home/ui/home_page.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/routing/route_paths.h"
#include "features/home/logic/home_controller.h"
#include "features/home/ui/home_widgets.h"
#include "features/library/ui/meeting_open_route.h"
#include "features/library/ui/resume_dialog.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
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

// The content column never grows wider than this many pixels; on wider windows the stretches in
// buildContent split the rest evenly, centring it.
constexpr int kContentMaxWidth = 820;

} // namespace

HomePage::HomePage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_controller(composeHomeController(container, static_cast<HomeHost&>(*this)))
{
    setObjectName(QStringLiteral("page-home"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = makeVerticalScrollArea(this);
    // buildContent creates the labels and the stack that render writes into, so it has to run
    // before the connect and the first render below.
    scroll->setWidget(buildContent());
    column->addWidget(scroll);

    connect(m_controller.get(), &ControllerBase::stateChanged, this, &HomePage::render);
    // One render now shows the controller's starting state; later renders happen only on
    // stateChanged.
    render();
    // The controller's opened call is handed to runAfterFirstShow instead of being made in the
    // constructor.
    runAfterFirstShow(this, [this] { m_controller->opened(); });
}

HomePage::~HomePage() = default;

const QSet<QString>& HomePage::dismissedRecoveryIds() const
{
    // A reference into the controller's state, valid as long as the controller, which this page
    // owns, lives.
    return m_controller->state().dismissedRecoveryIds;
}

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
    // Stretch factors 1, 1000 and 1 give almost all spare width to the content until it reaches
    // kContentMaxWidth; beyond that only the two side stretches grow, equally.
    centring->addStretch(1);
    centring->addWidget(content, 1000);
    centring->addStretch(1);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // An empty layout at the top of the column; renderBanner adds the banner here and deletes it
    // again, so nothing else should be placed in it.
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
    // Each rule selects the card by its own object name, so the border and background reach only
    // the card frame, not the labels inside it; the names must therefore be set before this loop.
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

    // Four bodies share one slot; renderRecent shows one of them by pointer, so the order they are
    // added in does not matter.
    m_recent = new QStackedWidget(content);
    auto* spinner = new AppSpinner;
    spinner->setObjectName(QStringLiteral("home-recent-loading"));
    m_recentLoading = new QWidget;
    auto* loadingRow = new QHBoxLayout(m_recentLoading);
    loadingRow->addWidget(spinner, 0, Qt::AlignCenter);
    m_recentError = new AppErrorView(QStringLiteral("最近会议加载失败"),
                                     [this] { m_controller->reload(); });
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
    // Runs on every state change: the two labels are simply overwritten, while the banner and the
    // list are replaced only when what they show has changed.
    const HomeViewState& state = m_controller->state();
    m_greeting->setText(state.greeting);
    m_date->setText(state.date);
    renderBanner();
    renderRecent();
}

void HomePage::renderBanner()
{
    const HomeViewState& state = m_controller->state();
    const std::optional<Meeting>& orphan = state.recovery;
    // The same orphan keeps its banner, so a running tap stays busy on it.
    if (orphan && m_banner && m_banner->meeting().id == orphan->id) {
        m_banner->setMeeting(*orphan);
        m_banner->setBusy(state.recoveryBusyId == orphan->id);
        return;
    }
    // Reached when there is no orphan or it is a different meeting: the old banner is deleted,
    // which also takes it out of m_bannerSlot, and the QPointer then reads null.
    if (m_banner)
        delete m_banner.data();
    if (!orphan)
        return;
    // The id is copied into the dismiss callback so it always dismisses the meeting this banner
    // was built for, whatever the state says later.
    const QString id = orphan->id;
    m_banner = new RecoveryBanner(
        *orphan, [this] { spawn(tapRecoveryBanner()); }, [this, id] { m_controller->dismissRecovery(id); }, this);
    m_banner->setBusy(state.recoveryBusyId == id);
    m_bannerSlot->addWidget(m_banner);
}

void HomePage::renderRecent()
{
    const HomeViewState& state = m_controller->state();
    switch (state.recentBody) {
    case HomeRecentBody::loading:
        m_recent->setCurrentWidget(m_recentLoading);
        return;
    case HomeRecentBody::error:
        m_recent->setCurrentWidget(m_recentError);
        return;
    case HomeRecentBody::empty:
        m_recent->setCurrentWidget(m_recentEmpty);
        return;
    case HomeRecentBody::list:
        break;
    }
    m_recent->setCurrentWidget(m_recentList);
    // Identical rows skip the rebuild, so renders that change only the greeting, date or banner
    // keep the existing row widgets, with their focus and hover.
    if (state.recent == m_shownRecent)
        return;
    m_shownRecent = state.recent;
    QLayout* column = m_recentList->layout();
    // takeAt(0) until null empties the layout; each row widget is deleted along with its layout
    // item.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const HomeRecentRow& row : state.recent) {
        if (row.header) {
            column->addWidget(new MeetingDayHeader(*row.header, m_recentList));
            continue;
        }
        // Copied so each row's callback owns its meeting, independent of the state list that later
        // renders replace.
        const Meeting meeting = row.meeting;
        column->addWidget(new RecentMeetingItem(meeting, row.isCurrentRecording, row.importFailureReason,
                                                [this, meeting] { openRecentMeeting(meeting); }, m_recentList));
    }
}

void HomePage::go(const char* route)
{
    // Route constants are converted as Latin-1, so they must be plain ASCII paths.
    go(QString::fromLatin1(route));
}

void HomePage::go(const QString& location)
{
    // m_router is a QPointer: with no router, or after it is destroyed, navigation is dropped
    // without a message.
    if (m_router)
        m_router->go(location);
}

bool HomePage::openMeetingScreen(MeetingOpenKind kind, const Meeting& meeting)
{
    // Returns false when there is no router, without calling goToMeetingScreen.
    return m_router && goToMeetingScreen(*m_router, kind, meeting);
}

void HomePage::showInfo(const QString& message)
{
    AppSnackBar::show(this, message, AppSnackBarType::info);
}

void HomePage::showError(const QString& message)
{
    AppSnackBar::error(this, message);
}

void HomePage::openRecentMeeting(const Meeting& meeting)
{
    // Without a router the tap is ignored and the controller is not asked to open the meeting.
    if (m_router)
        m_controller->openMeeting(meeting);
}

QCoro::Task<void> HomePage::tapRecoveryBanner()
{
    return m_controller->tapRecovery();
}

QCoro::Task<void> HomePage::offerRecovery(Meeting meeting)
{
    // The busy callback can run after this page is gone; the guard then turns it into a no-op
    // instead of touching a deleted controller.
    const QPointer<HomePage> self(this);
    std::function<void(bool)> onProcessing = [self, meetingId = meeting.id](bool busy) {
        if (self)
            self->m_controller->setRecoveryBusy(meetingId, busy);
    };
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<void> dialog =
        showResumeDialog(this, composeResumeDialogServices(m_container), m_router, std::move(meeting),
                         ResumeDialogCaller::homeBanner, std::move(onProcessing));
    // The meeting was taken by value and moved into the dialog, so the coroutine owns it across
    // the suspension.
    co_await dialog;
}

} // namespace cf
