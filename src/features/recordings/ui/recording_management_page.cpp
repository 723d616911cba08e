#include "features/recordings/ui/recording_management_page.h"

#include <exception>
#include <memory>
#include <utility>

#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/stats/stats.h"
#include "features/recordings/logic/recording_format.h"
#include "features/recordings/ui/batch_delete_bar.h"
#include "features/recordings/ui/recording_glyphs.h"
#include "features/recordings/ui/recording_row.h"
#include "features/recordings/ui/recording_save_picker.h"
#include "native/api_error.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/page_navigation.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("recording_mgmt");
constexpr int kEmptyIconSize = 64;
constexpr int kRowInset = 72;
// Wheel travel upwards at the top of the list that loads again: two notches.
constexpr int kPullToReload = 240;

QString batchTitle(int days)
{
    return QStringLiteral("删除 ") + QString::number(days) + QStringLiteral(" 天前的录音");
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return makePlainLabel(text, parent, {.font = font, .color = color, .alignment = Qt::AlignCenter, .wordWrap = true});
}

QFrame* divider(QWidget* parent, int inset)
{
    auto* holder = new QFrame(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(inset, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppColorScheme::of().outlineVariant);
    line->setPalette(palette);
    row->addWidget(line);
    return holder;
}

// Centres `content` in a new widget.
QWidget* centred(QWidget* parent, const QList<QWidget*>& content)
{
    auto* outer = new QWidget(parent);
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    for (QWidget* widget : content) {
        widget->setParent(outer);
        column->addWidget(widget, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return outer;
}

// An indeterminate spinner: an arc that turns while it is shown.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 8) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppColorScheme::of().primary, 3.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Closes when the user clicks outside it, as a popup does.
class NoticeDialog final : public QDialog {
public:
    NoticeDialog(QWidget* window, const QString& title, const QString& content)
        : QDialog(window, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("recording-batch-notice"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(title);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColorScheme::of().surface);
        setPalette(palette);
        const QColor text = AppDesignTokens::of().textPrimary;

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(16);
        auto* heading = plainLabel(title, appFont(AppTextStyle::title), text, this);
        heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column->addWidget(heading);
        auto* message = plainLabel(content, appFont(AppTextStyle::secondary), text, this);
        message->setObjectName(QStringLiteral("recording-batch-notice-message"));
        message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column->addWidget(message);
        auto* ok = new QPushButton(QStringLiteral("知道了"), this);
        ok->setObjectName(QStringLiteral("recording-batch-cancel"));
        setButtonVariant(ok, AppButtonVariant::filled);
        ok->setAutoDefault(false);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        column->addWidget(ok, 0, Qt::AlignRight);
        setMinimumWidth(320);
        adjustSize();
        if (window)
            move(window->mapToGlobal(window->rect().center()) - rect().center());
    }
};

struct Failure {
    std::optional<ApiError> apiError;
    QString text;
};

Failure describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return {error, thrownText(std::current_exception())};
    } catch (...) {
        return {std::nullopt, thrownText(std::current_exception())};
    }
}

// Logs a failed action and, while the page is shown, tells the user: the
// core's typed error with its user message, anything else with a fixed text.
void reportFailure(QWidget* page, const QString& operation, std::exception_ptr thrown,
                   const QString& unexpectedMessage)
{
    const Failure failure = describe(std::move(thrown));
    QString message;
    if (failure.apiError) {
        cfWarn(kTag, operation + QStringLiteral(" failed: ") + failure.apiError->code(), failure.text);
        const CfException error = CfException::fromApiError(*failure.apiError);
        // The page names only recordings the core listed, and absolute
        // paths: a request refused as bad means the recording is gone.
        message = error.code() == CfErrorCode::badRequest ? QStringLiteral("录音文件不存在") : error.userMessage();
    } else {
        cfError(kTag, operation + QStringLiteral(" 未预期异常: ") + failure.text);
        message = unexpectedMessage;
    }
    if (page)
        AppSnackBar::error(page, message);
}

} // namespace

RecordingManagementPage::RecordingManagementPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("page-recording-management"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    m_body = new QStackedWidget(this);
    m_spinnerBody = buildSpinnerBody();
    m_errorBody = buildErrorBody();
    m_emptyBody = buildEmptyBody();
    m_listBody = buildListBody();
    for (QWidget* body : {m_spinnerBody, m_errorBody, m_emptyBody, m_listBody})
        m_body->addWidget(body);
    column->addWidget(m_body, 1);

    render();
    spawn(load());
}

QWidget* RecordingManagementPage::buildAppBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("recording-app-bar"));
    bar->setFixedHeight(56);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("recording-back"));
    back->setToolTip(QStringLiteral("返回"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(22, 22));
    back->setIcon(recordingGlyphIcon(RecordingGlyph::backArrow, 22, AppColorScheme::of().onSurface, devicePixelRatioF()));
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, &RecordingManagementPage::goBack);

    QLabel* title = makePlainLabel(QStringLiteral("录音管理"), bar,
                                   {.font = appFont(AppTextStyle::title), .alignment = Qt::AlignCenter});
    title->setObjectName(QStringLiteral("recording-title"));

    // The title is centred over the whole bar, not the room the button leaves.
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(back);
    row->addWidget(title, 1);
    row->addSpacing(back->sizeHint().width());
    return bar;
}

QWidget* RecordingManagementPage::buildSpinnerBody()
{
    auto* spinner = new Spinner(nullptr);
    spinner->setObjectName(QStringLiteral("recording-loading"));
    return centred(this, {spinner});
}

QWidget* RecordingManagementPage::buildErrorBody()
{
    auto* message = plainLabel(QString(), appFont(AppTextStyle::secondary), AppDesignTokens::of().textSecondary, nullptr);
    message->setObjectName(QStringLiteral("recording-load-error"));
    m_errorLabel = message;
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("recording-retry"));
    setButtonVariant(retry, AppButtonVariant::text);
    retry->setAutoDefault(false);
    connect(retry, &QPushButton::clicked, this, [this] { spawn(load()); });
    return centred(this, {message, retry});
}

QWidget* RecordingManagementPage::buildEmptyBody()
{
    const QColor secondary = AppDesignTokens::of().textSecondary;
    auto* icon = new QLabel;
    icon->setPixmap(appIconPixmap(AppIcon::audioFile, kEmptyIconSize, secondary, devicePixelRatioF()));
    auto* text = plainLabel(QStringLiteral("暂无录音文件"), appFont(AppTextStyle::body), secondary, nullptr);
    text->setObjectName(QStringLiteral("recording-empty"));
    return centred(this, {icon, text});
}

QWidget* RecordingManagementPage::buildListBody()
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BatchDeleteBar([this](int days) { spawn(deleteRecordingsBefore(days)); }, body));
    column->addWidget(divider(body, 0));
    m_list = makeVerticalScrollArea(body);
    m_list->setObjectName(QStringLiteral("recording-list"));
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);
    return body;
}

void RecordingManagementPage::setState(RecordingManagementState next)
{
    const bool listChanged = next.recordings != m_state.recordings || !m_listContent;
    m_state = std::move(next);
    if (listChanged)
        fillList();
    render();
    emit stateChanged();
}

void RecordingManagementPage::render()
{
    if (m_state.loading) {
        m_body->setCurrentWidget(m_spinnerBody);
    } else if (m_state.loadError) {
        m_errorLabel->setText(*m_state.loadError);
        m_body->setCurrentWidget(m_errorBody);
    } else if (m_state.recordings.isEmpty()) {
        m_body->setCurrentWidget(m_emptyBody);
    } else {
        m_body->setCurrentWidget(m_listBody);
    }
}

void RecordingManagementPage::fillList()
{
    // The old rows may be the sender of the action that led here.
    if (QWidget* old = m_list->takeWidget())
        old->deleteLater();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("recording-list-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < m_state.recordings.size(); ++i) {
        const RecordingInfo& info = m_state.recordings[i];
        if (i > 0)
            column->addWidget(divider(content, kRowInset));
        column->addWidget(new RecordingRow(
            info, [this, info] { spawn(deleteRecording(info)); }, [this, info] { spawn(exportRecording(info)); },
            content));
    }
    column->addStretch(1);
    m_list->setWidget(content);
    m_listContent = content;
}

bool RecordingManagementPage::eventFilter(QObject* watched, QEvent* event)
{
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int up = wheel->angleDelta().y();
        if (up > 0 && m_list->verticalScrollBar()->value() == m_list->verticalScrollBar()->minimum()) {
            m_pullDistance += up;
            if (m_pullDistance >= kPullToReload) {
                m_pullDistance = 0;
                spawn(load());
            }
            return true;
        }
        m_pullDistance = 0;
    }
    return QWidget::eventFilter(watched, event);
}

void RecordingManagementPage::goBack()
{
    popOrGo(m_router, QString::fromLatin1(kSettingsRoute));
}

QCoro::Task<void> RecordingManagementPage::load()
{
    const QPointer<RecordingManagementPage> self(this);
    RecordingManagementState loading = m_state;
    loading.loading = true;
    loading.loadError.reset();
    setState(std::move(loading));
    try {
        const auto port = m_container.read(apiPortProvider);
        QList<RecordingInfo> recordings = co_await port->listRecordings();
        if (!self)
            co_return;
        setState({std::move(recordings), false, std::nullopt});
    } catch (...) {
        const QString text = thrownText(std::current_exception());
        cfWarn(kTag, QStringLiteral("loadRecordings failed: ") + text, text);
        if (!self)
            co_return;
        RecordingManagementState failed = m_state;
        failed.loading = false;
        failed.loadError = QStringLiteral("加载录音列表失败");
        setState(std::move(failed));
    }
}

QCoro::Task<void> RecordingManagementPage::exportRecording(RecordingInfo info)
{
    const QPointer<QWidget> self(this);
    try {
        const auto port = m_container.read(apiPortProvider);
        const RecordingSavePicker picker = m_container.read(recordingSavePickerProvider);
        // Named, not a temporary inside the co_await: GCC 12 mishandles those.
        RecordingSaveRequest request{QStringLiteral("导出录音文件"), defaultRecordingFileName(info.meetingId),
                                     QStringLiteral("wav")};
        QCoro::Task<std::optional<QString>> picking = picker(this, std::move(request));
        const std::optional<QString> chosen = co_await picking;
        if (!chosen || chosen->isEmpty())
            co_return;
        // The core copies only to an absolute path.
        const QString path = QFileInfo(*chosen).absoluteFilePath();
        co_await port->exportRecording(info.meetingId, path);
        cfInfo(kTag, QStringLiteral("exported recording to ") + path);
        Stats::logCount(QStringLiteral("exported"), {{QStringLiteral("target"), QStringLiteral("recording")}});
        if (self)
            AppSnackBar::success(self, QStringLiteral("已导出到 ") + truncatePath(path));
    } catch (...) {
        reportFailure(self.data(), QStringLiteral("exportRecording"), std::current_exception(), QStringLiteral("导出失败，请重试"));
    }
}

QCoro::Task<void> RecordingManagementPage::deleteRecording(RecordingInfo info)
{
    const QPointer<RecordingManagementPage> self(this);
    try {
        const auto port = m_container.read(apiPortProvider);
        AppConfirmDialogOptions options;
        options.title = QStringLiteral("删除录音");
        options.message = QStringLiteral("确定删除 \"") + recordingLabel(info)
            + QStringLiteral("\" 的录音文件？\n此操作不可撤销。");
        options.confirmLabel = QStringLiteral("删除");
        options.isDestructive = true;
        options.cancelKey = QStringLiteral("recording-delete-cancel");
        options.confirmKey = QStringLiteral("recording-delete-confirm");
        const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
        if (outcome != true)
            co_return;
        co_await port->deleteRecording(info.meetingId);
        cfInfo(kTag, QStringLiteral("deleted recording: ") + info.meetingId);
        Stats::log(QStringLiteral("recording_deleted"));
        if (!self)
            co_return;
        AppSnackBar::success(self, QStringLiteral("录音已删除"));
        co_await self->load();
    } catch (...) {
        reportFailure(self.data(), QStringLiteral("deleteRecording"), std::current_exception(), QStringLiteral("删除失败，请重试"));
    }
}

QCoro::Task<void> RecordingManagementPage::deleteRecordingsBefore(int days)
{
    const QPointer<RecordingManagementPage> self(this);
    const int count = countRecordingsOlderThan(m_state.recordings, days, QDateTime::currentMSecsSinceEpoch());
    if (count == 0) {
        showNoRecordingsNotice(days);
        co_return;
    }
    try {
        const auto port = m_container.read(apiPortProvider);
        AppConfirmDialogOptions options;
        options.title = batchTitle(days);
        options.message = QStringLiteral("将删除约 ") + QString::number(count) + QStringLiteral(" 个录音文件，此操作不可撤销。");
        options.confirmLabel = QStringLiteral("删除");
        options.isDestructive = true;
        options.cancelKey = QStringLiteral("recording-batch-cancel");
        options.confirmKey = QStringLiteral("recording-batch-confirm");
        const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
        if (outcome != true)
            co_return;
        const std::uint32_t deleted = co_await port->deleteRecordingsBefore(static_cast<std::uint32_t>(days));
        cfInfo(kTag, QStringLiteral("batch deleted ") + QString::number(deleted) + QStringLiteral(" recordings before ")
                         + QString::number(days) + QStringLiteral(" days"));
        if (!self)
            co_return;
        AppSnackBar::success(self, QStringLiteral("已删除 ") + QString::number(deleted) + QStringLiteral(" 个录音文件"));
        co_await self->load();
    } catch (...) {
        reportFailure(self.data(), QStringLiteral("deleteRecordingsBefore"), std::current_exception(),
                      QStringLiteral("批量删除失败，请重试"));
    }
}

void RecordingManagementPage::showNoRecordingsNotice(int days)
{
    const QString content = QStringLiteral("没有 ") + QString::number(days) + QStringLiteral(" 天前的录音文件。");
    auto* notice = new NoticeDialog(window(), batchTitle(days), content);
    notice->show();
}

} // namespace cf
