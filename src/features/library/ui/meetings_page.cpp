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

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meeting_card_rules.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/routing/route_paths.h"
#include "core/services/meeting_service.h"
#include "core/session/import_failures.h"
#include "core/session/meeting_controller.h"
#include "core/stats/stats.h"
#include "features/library/logic/meeting_list_model.h"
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
const QString kLogTag = QStringLiteral("meetings");

constexpr CentredColumnStyle kCentred{.margin = 32, .spacing = 12};

QString loadErrorText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CfException& error) {
        return error.userMessage();
    } catch (...) {
        return QStringLiteral("加载失败，请重试");
    }
}

bool isCfException(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CfException&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString deleteDialogKey(const QString& meetingId, const char* button)
{
    return QStringLiteral("meetings-item-%1-delete-%2").arg(meetingId, QString::fromLatin1(button));
}

} // namespace

MeetingsPage::MeetingsPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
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
    connect(retry, &QPushButton::clicked, this, [this] { spawn(reload()); });
    m_errorBody = makeCentredColumn(this, {m_errorLabel, retry}, kCentred);

    auto* empty = new AppEmptyState({.icon = AppIcon::eventNote,
                                     .title = QStringLiteral("暂无会议记录"),
                                     .subtitle = std::nullopt,
                                     .actionLabel = QStringLiteral("开始第一场会议"),
                                     .onAction =
                                         [this] {
                                             if (m_router)
                                                 m_router->go(QString::fromLatin1(kPreMeetingRoute));
                                         }},
                                    this);
    empty->setObjectName(QStringLiteral("meetings-empty"));
    if (auto* cta = empty->findChild<QPushButton*>())
        cta->setObjectName(QStringLiteral("meetings-empty-cta"));
    m_emptyBody = empty;
    m_listBody = buildListBody();
    for (QWidget* body : {m_loadingBody, m_errorBody, m_emptyBody, m_listBody})
        m_body->addWidget(body);
    column->addWidget(m_body, 1);

    m_container.listen(meetingsListProvider, this,
                       [this](const std::optional<AsyncValue<QList<Meeting>>>&, const AsyncValue<QList<Meeting>>&) {
                           render();
                       });
    m_container.listen(meetingControllerProvider, this,
                       [this](const std::optional<MeetingViewState>&, const MeetingViewState& state) {
                           m_model->setCurrentRecordingId(state.currentRecordingId);
                       });
    m_model->setCurrentRecordingId(m_container.read(meetingControllerProvider).currentRecordingId);
    render();
    runAfterFirstShow(this, [this] { loadIfNeeded(); });
}

MeetingsPage::~MeetingsPage() = default;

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
    m_model = new MeetingListModel(this);
    m_list = new MeetingListView(m_model, body);
    m_list->setObjectName(QStringLiteral("meetings-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMaximumWidth(kListMaxWidth);
    // The cards sit on the page's own background.
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(palette);
    // Centred, as wide as the page allows up to its maximum.
    row->addStretch(1);
    row->addWidget(m_list, 1000);
    row->addStretch(1);
    connect(m_list, &MeetingListView::openRequested, this, &MeetingsPage::openMeeting);
    connect(m_list, &MeetingListView::resumeRequested, this,
            [this](const QString& meetingId) { spawn(resumeMeeting(meetingId)); });
    connect(m_list, &MeetingListView::deleteRequested, this,
            [this](const QString& meetingId) { spawn(deleteMeeting(meetingId)); });
    connect(m_list, &MeetingListView::menuRequested, this, &MeetingsPage::showCardContextMenu);
    return body;
}

void MeetingsPage::render()
{
    const AsyncValue<QList<Meeting>> state = m_container.read(meetingsListProvider);
    if (const QList<Meeting>* meetings = state.valueOrNull()) {
        const std::shared_ptr<ImportFailureReasons> failures = m_container.read(importFailureReasonsProvider);
        QHash<QString, QString> reasons;
        for (const Meeting& meeting : *meetings) {
            if (!isFailedImport(meeting))
                continue;
            if (const std::optional<QString> reason = failures->reasonOf(meeting.id))
                reasons.insert(meeting.id, *reason);
        }
        m_model->setImportFailureReasons(reasons);
        m_model->setMeetings(*meetings);
    }
    if (state.isLoading()) {
        m_body->setCurrentWidget(m_loadingBody);
    } else if (state.hasError()) {
        const std::exception_ptr failure = state.error();
        if (failure != m_loggedError && !isCfException(failure))
            cfError(kLogTag, QStringLiteral("list load error: ") + thrownText(failure));
        m_loggedError = failure;
        m_errorLabel->setText(loadErrorText(failure));
        m_body->setCurrentWidget(m_errorBody);
    } else if (!state.hasValue() || state.value().isEmpty()) {
        m_body->setCurrentWidget(m_emptyBody);
    } else {
        m_body->setCurrentWidget(m_listBody);
    }
}

void MeetingsPage::loadIfNeeded()
{
    const std::shared_ptr<MeetingsListController> list = m_container.controller(meetingsListProvider);
    if (list->needsLoad())
        spawn(list->load());
}

QCoro::Task<void> MeetingsPage::reload()
{
    const std::shared_ptr<MeetingsListController> list = m_container.controller(meetingsListProvider);
    co_await list->load();
}

void MeetingsPage::openMeeting(const QString& meetingId)
{
    const Meeting* shown = m_model->meetingWithId(meetingId);
    if (!shown || !m_router)
        return;
    const Meeting meeting = *shown;
    const MeetingOpenKind kind = meetingOpenKind(meeting, m_model->currentRecordingId());
    if (kind == MeetingOpenKind::recoveryDialog) {
        spawn(showResumeDialog(this, m_container, m_router, meeting, ResumeDialogCaller::meetingsPage));
        return;
    }
    if (goToMeetingScreen(*m_router, kind, meeting))
        return;
    cfWarn(kLogTag, QStringLiteral("open refused: unusable meeting id"));
    AppSnackBar::error(this, QStringLiteral("无法打开该会议"));
}

QCoro::Task<void> MeetingsPage::resumeMeeting(QString meetingId)
{
    const Meeting* shown = m_model->meetingWithId(meetingId);
    if (!shown || m_model->isResumeBusy(meetingId))
        co_return;
    const QPointer<MeetingsPage> self(this);
    Meeting meeting = *shown;
    // Named before the co_await: see src/platform/async/README.md.
    std::function<void(bool)> onProcessing = [self, meetingId](bool busy) {
        if (self)
            self->m_model->setResumeBusy(meetingId, busy);
    };
    co_await showResumeDialog(this, m_container, m_router, std::move(meeting), ResumeDialogCaller::meetingsPage,
                              std::move(onProcessing));
}

QCoro::Task<void> MeetingsPage::deleteMeeting(QString meetingId)
{
    const Meeting* shown = m_model->meetingWithId(meetingId);
    if (!shown || m_model->isDeleteBusy(meetingId)
        || !canDeleteMeeting(*shown, m_container.read(meetingControllerProvider).currentRecordingId))
        co_return;
    const Meeting meeting = *shown;
    const QPointer<MeetingsPage> self(this);
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("删除会议");
    options.message = deleteMeetingMessage(meeting);
    options.confirmLabel = QStringLiteral("删除");
    options.isDestructive = true;
    options.cancelKey = deleteDialogKey(meeting.id, "cancel");
    options.confirmKey = deleteDialogKey(meeting.id, "confirm");
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
    if (outcome != true || !self || !self->m_model->hasMeeting(meetingId))
        co_return;
    // The meeting may have become current while the dialog was open.
    if (!canDeleteMeeting(meeting, m_container.read(meetingControllerProvider).currentRecordingId)) {
        AppSnackBar::error(this, QStringLiteral("请先结束会议"));
        co_return;
    }
    m_model->setDeleteBusy(meetingId, true);
    const std::shared_ptr<const MeetingService> service = m_container.read(meetingServiceProvider);
    const Result<void> deleted = co_await service->deleteMeeting(meetingId);
    if (!self || !self->m_model->hasMeeting(meetingId))
        co_return;
    if (const Fail* failure = deleted.failure()) {
        cfWarn(kLogTag, QStringLiteral("delete failed"), failure->error().toString());
        AppSnackBar::error(this, QStringLiteral("删除失败：") + failure->error().userMessage());
        m_model->setDeleteBusy(meetingId, false);
        co_return;
    }
    Stats::log(QStringLiteral("meeting_deleted"), {{QStringLiteral("phase"), meetingDeletedPhase(meeting.status)}});
    spawn(m_container.controller(meetingsListProvider)->load());
    m_model->setDeleteBusy(meetingId, false);
}

void MeetingsPage::showCardContextMenu(const QString& meetingId, const QPoint& globalPosition)
{
    const Meeting* meeting = m_model->meetingWithId(meetingId);
    if (!meeting || !hasRenameMenu(meeting->status))
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("meetings-item-%1-menu").arg(meetingId));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* rename = menu->addAction(QStringLiteral("重命名"));
    rename->setObjectName(QStringLiteral("meetings-item-%1-rename").arg(meetingId));
    connect(rename, &QAction::triggered, this, [this, meetingId] { spawn(renameMeeting(meetingId)); });
    menu->popup(globalPosition);
}

QCoro::Task<void> MeetingsPage::renameMeeting(QString meetingId)
{
    const Meeting* meeting = m_model->meetingWithId(meetingId);
    if (!meeting || !isVisible())
        co_return;
    const QPointer<MeetingsPage> self(this);
    QString title = meeting->title;
    std::function<bool()> shown = [self] { return self && self->isVisible(); };
    co_await showMeetingRenameDialog(this, m_container, std::move(title), std::move(meetingId), std::move(shown));
}

} // namespace cf
