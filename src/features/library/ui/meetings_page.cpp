/*
 * The meetings page: a top bar over a stack that shows loading, error, empty or the card list, as
 * the controller's state says. The page builds its controller with itself as host, re-renders on
 * every stateChanged, and tells the controller it was opened only after the first show. List taps
 * and menu picks go to the controller, which calls back into the host methods here to confirm
 * deletes, show errors, route to meeting screens and run the recovery and rename dialogs.
 * Coroutine host methods hold a QPointer so they can tell when the page was destroyed during a
 * dialog.
 */
#include "features/library/ui/meetings_page.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/routing/route_paths.h"
#include "features/library/logic/meeting_list_model.h"
#include "features/library/logic/meetings_page_controller.h"
#include "features/library/ui/meeting_list_view.h"
#include "features/library/ui/meeting_open_route.h"
#include "features/library/ui/resume_dialog.h"
#include "features/postmeeting/ui/meeting_rename_dialog.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/first_show.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_empty_state.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_refresh_button.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_spinner.h"

namespace cf {

namespace {

constexpr int kListMaxWidth = 820;

constexpr CentredColumnStyle kCentred{.margin = 32, .spacing = 12};

} // namespace

MeetingsPage::MeetingsPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_controller(composeMeetingsPageController(container, static_cast<MeetingsPageHost&>(*this)))
    , m_router(router)
{
    setObjectName(QStringLiteral("page-meetings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());

    m_body = new QStackedWidget(this);
    auto* spinner = new AppSpinner(nullptr);
    spinner->setObjectName(QStringLiteral("meetings-loading"));
    m_loadingBody = makeCentredColumn(this, {spinner}, kCentred);

    m_errorLabel = makePlainLabel(QString(), nullptr,
                                  {.font = appFont(AppTextStyle::body), .color = AppDesignTokens::of().textSecondary,
                                   .alignment = Qt::AlignCenter, .wordWrap = true});
    m_errorLabel->setObjectName(QStringLiteral("meetings-error"));
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("meetings-retry"));
    setButtonVariant(retry, AppButtonVariant::text);
    retry->setAutoDefault(false);
    // Retry and the top bar's refresh both run the controller's reload, detached through spawn.
    connect(retry, &QPushButton::clicked, this, [this] { spawn(reload()); });
    m_errorBody = makeCentredColumn(this, {m_errorLabel, retry}, kCentred);

    auto* empty = new AppEmptyState({.icon = AppIcon::eventNote,
                                     .title = QStringLiteral("暂无会议记录"),
                                     .subtitle = std::nullopt,
                                     .actionLabel = QStringLiteral("开始第一场会议"),
                                     .onAction =
                                         [this] {
                                             // The router is optional; without one the call to
                                             // action does nothing.
                                             if (m_router)
                                                 m_router->go(QString::fromLatin1(kPreMeetingRoute));
                                         }},
                                    this);
    empty->setObjectName(QStringLiteral("meetings-empty"));
    // Names the empty state's button, the QPushButton child that findChild returns, so it can be
    // looked up by name.
    if (auto* cta = empty->findChild<QPushButton*>())
        cta->setObjectName(QStringLiteral("meetings-empty-cta"));
    m_emptyBody = empty;
    m_listBody = buildListBody();
    for (QWidget* body : {m_loadingBody, m_errorBody, m_emptyBody, m_listBody})
        m_body->addWidget(body);
    column->addWidget(m_body, 1);

    // Rendered once right away so the stack shows the starting state before any change arrives.
    connect(m_controller.get(), &ControllerBase::stateChanged, this, &MeetingsPage::render);
    render();
    runAfterFirstShow(this, [this] { m_controller->opened(); });
}

// The list view goes before the controller that owns its model.
MeetingsPage::~MeetingsPage()
{
    // Left to QWidget, children would be deleted in the base destructor, after the controller
    // member has already been destroyed.
    delete m_body;
}

MeetingListModel* MeetingsPage::model() const
{
    return m_controller->model();
}

QWidget* MeetingsPage::buildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(32, 0, 32, 0);
    row->setSpacing(8);
    QLabel* title = makePlainLabel(QStringLiteral("会议记录"), bar, {.font = appFont(30, QFont::DemiBold)});
    title->setObjectName(QStringLiteral("meetings-title"));
    row->addWidget(title);
    row->addStretch(1);

    QPushButton* refresh = makeAppRefreshButton(QStringLiteral("meetings-refresh-btn"), bar);
    connect(refresh, &QPushButton::clicked, this, [this] { spawn(reload()); });
    row->addWidget(refresh);

    auto* add = new QPushButton(QStringLiteral("＋ 新会议"), bar);
    add->setObjectName(QStringLiteral("meetings-new-btn"));
    setButtonVariant(add, AppButtonVariant::text);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_router)
            m_router->go(QString::fromLatin1(kPreMeetingRoute));
    });
    row->addWidget(add);

    auto* settings = new QToolButton(bar);
    settings->setObjectName(QStringLiteral("meetings-settings-btn"));
    settings->setText(QStringLiteral("⚙"));
    settings->setToolTip(QStringLiteral("设置"));
    settings->setAccessibleName(QStringLiteral("设置"));
    settings->setAutoRaise(true);
    settings->setCursor(Qt::PointingHandCursor);
    connect(settings, &QToolButton::clicked, this, [this] {
        if (m_router)
            spawn(m_router->push(QString::fromLatin1(kSettingsRoute)));
    });
    row->addWidget(settings);
    return bar;
}

QWidget* MeetingsPage::buildListBody()
{
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(32, 8, 32, 8);
    m_list = new MeetingListView(m_controller->model(), body);
    m_list->setObjectName(QStringLiteral("meetings-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMaximumWidth(kListMaxWidth);
    // The cards sit on the page's own background.
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(palette);
    // Centred, as wide as the page allows up to its maximum.
    row->addStretch(1);
    // The weight of 1000 against the two stretches' 1 gives the list almost all spare width up to
    // its maximum.
    row->addWidget(m_list, 1000);
    row->addStretch(1);
    connect(m_list, &MeetingListView::openRequested, this, &MeetingsPage::openMeeting);
    // Resume and delete run as detached coroutines; open is a plain call.
    connect(m_list, &MeetingListView::resumeRequested, this,
            [this](const QString& meetingId) { spawn(resumeMeeting(meetingId)); });
    connect(m_list, &MeetingListView::deleteRequested, this,
            [this](const QString& meetingId) { spawn(deleteMeeting(meetingId)); });
    connect(m_list, &MeetingListView::menuRequested, this, &MeetingsPage::showCardContextMenu);
    return body;
}

void MeetingsPage::render()
{
    const MeetingsPageViewState& state = m_controller->state();
    switch (state.body) {
    case MeetingsPageBody::loading:
        m_body->setCurrentWidget(m_loadingBody);
        return;
    case MeetingsPageBody::error:
        // Only the error body takes data from the state, and its text is set before it is shown.
        m_errorLabel->setText(state.errorText);
        m_body->setCurrentWidget(m_errorBody);
        return;
    case MeetingsPageBody::empty:
        m_body->setCurrentWidget(m_emptyBody);
        return;
    case MeetingsPageBody::list:
        m_body->setCurrentWidget(m_listBody);
        return;
    }
}

QCoro::Task<void> MeetingsPage::reload()
{
    return m_controller->reload();
}

void MeetingsPage::openMeeting(const QString& meetingId)
{
    // Without a router nothing opens, and the controller is not called.
    if (m_router)
        m_controller->openMeeting(meetingId);
}

QCoro::Task<void> MeetingsPage::resumeMeeting(QString meetingId)
{
    return m_controller->resumeMeeting(std::move(meetingId));
}

QCoro::Task<void> MeetingsPage::deleteMeeting(QString meetingId)
{
    return m_controller->deleteMeeting(std::move(meetingId));
}

QCoro::Task<void> MeetingsPage::renameMeeting(QString meetingId)
{
    return m_controller->renameMeeting(std::move(meetingId));
}

void MeetingsPage::showCardContextMenu(const QString& meetingId, const QPoint& globalPosition)
{
    // A card the controller won't rename gets no menu at all.
    if (!m_controller->offersRename(meetingId))
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("meetings-item-%1-menu").arg(meetingId));
    // The menu frees itself when it closes, so each right click builds a fresh one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* rename = menu->addAction(QStringLiteral("重命名"));
    rename->setObjectName(QStringLiteral("meetings-item-%1-rename").arg(meetingId));
    // meetingId is captured by value, because the reference the signal passed need not outlive
    // this call.
    connect(rename, &QAction::triggered, this, [this, meetingId] { spawn(renameMeeting(meetingId)); });
    menu->popup(globalPosition);
}

QCoro::Task<bool> MeetingsPage::confirmDelete(MeetingsDeleteQuestion question)
{
    // The guard turns null if the page is destroyed while the dialog is open; the answer is then
    // false even if the user confirmed.
    const QPointer<MeetingsPage> self(this);
    AppConfirmDialogOptions options;
    options.title = std::move(question.title);
    options.message = std::move(question.message);
    options.confirmLabel = std::move(question.confirmLabel);
    options.isDestructive = true;
    options.cancelKey = std::move(question.cancelKey);
    options.confirmKey = std::move(question.confirmKey);
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
    // Only an explicit confirm on a page that still exists counts; anything else gives false.
    co_return outcome == true && self;
}

void MeetingsPage::showError(const QString& message)
{
    AppSnackBar::error(this, message);
}

bool MeetingsPage::openMeetingScreen(MeetingOpenKind kind, const Meeting& meeting)
{
    // False without a router, and for every kind that goToMeetingScreen declines.
    return m_router && goToMeetingScreen(*m_router, kind, meeting);
}

QCoro::Task<void> MeetingsPage::offerRecovery(Meeting meeting, bool marksBusy)
{
    const QPointer<MeetingsPage> self(this);
    // Left empty when marksBusy is false. Otherwise it marks this meeting's resume busy through
    // the controller, and only while the page still exists.
    std::function<void(bool)> onProcessing;
    if (marksBusy) {
        onProcessing = [self, meetingId = meeting.id](bool busy) {
            if (self)
                self->m_controller->setResumeBusy(meetingId, busy);
        };
    }
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<void> dialog =
        showResumeDialog(this, composeResumeDialogServices(m_container), m_router, std::move(meeting),
                         ResumeDialogCaller::meetingsPage, std::move(onProcessing));
    co_await dialog;
}

QCoro::Task<void> MeetingsPage::rename(Meeting meeting)
{
    // A hidden page offers no rename.
    if (!isVisible())
        co_return;
    const QPointer<MeetingsPage> self(this);
    // The dialog gets a check it can call later: true only while the page exists and is visible.
    std::function<bool()> shown = [self] { return self && self->isVisible(); };
    QCoro::Task<bool> dialog =
        showMeetingRenameDialog(this, composeRenameMeetingSource(m_container), std::move(meeting.title),
                                std::move(meeting.id), std::move(shown));
    co_await dialog;
}

} // namespace cf
