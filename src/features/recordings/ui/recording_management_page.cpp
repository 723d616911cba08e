/*
 * Shows the recordings controller's state as one of four stacked panes below an app bar with a
 * back button: a spinner, an error with retry, an empty notice, or the list under a batch-delete
 * bar. render picks the pane each time the controller emits stateChanged, and it refreshes the
 * list model every time. The page is the controller's RecordingsHost, so the controller calls back
 * into it to ask for a save path, confirm a deletion, show a notice dialog or show a snack bar.
 * Row and batch actions go to controller coroutines started with spawn, and an upward wheel pull
 * at the top of the list loads again.
 */
#include "features/recordings/ui/recording_management_page.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/routing/route_paths.h"
#include "features/recordings/ui/batch_delete_bar.h"
#include "features/recordings/ui/recording_glyphs.h"
#include "features/recordings/logic/recording_list_model.h"
#include "features/recordings/ui/recording_list_view.h"
#include "features/recordings/ui/recording_save_picker.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/page_navigation.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_dialog_frame.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_spinner.h"

namespace cf {

namespace {

constexpr int kEmptyIconSize = 64;
// Wheel travel upwards at the top of the list that loads again: two notches.
constexpr int kPullToReload = 240;

// A centred, word-wrapping label; callers that want it left-aligned reset the alignment
// afterwards.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return makePlainLabel(text, parent, {.font = font, .color = color, .alignment = Qt::AlignCenter, .wordWrap = true});
}

// A one-pixel line in the outlineVariant colour, pushed right by inset pixels through the holder's
// left margin; autoFillBackground makes the line paint its Window colour.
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

constexpr CentredColumnStyle kCentred{.margin = 32, .spacing = 12};

// Closes when the user clicks outside it, as a popup does.
class NoticeDialog final : public QDialog {
public:
    // A small notice with one button; it deletes itself when closed, so callers create it with new
    // and keep no pointer.
    NoticeDialog(QWidget* window, const QString& title, const QString& content)
        : QDialog(window)
    {
        setObjectName(QStringLiteral("recording-batch-notice"));
        ElevatedSurface* card = installAppDialogFrame(this, {.closesOnOutsideClick = true});
        // The frame fixes the dialog at its layout's size, so the minimum
        // width goes on the card.
        card->setMinimumWidth(320);
        auto* column = new QVBoxLayout(card);
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(title);
        const QColor text = AppDesignTokens::of().textPrimary;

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
        adjustSize();
        // Centres the dialog on the window by taking the window's centre in global coordinates
        // minus the dialog's own centre; adjustSize must come first so that centre is taken from
        // the final size.
        if (window)
            move(window->mapToGlobal(window->rect().center()) - rect().center());
    }
};

// Shows a destructive confirmation with the question's title, message and keys; the task yields
// true only when the outcome equals true, so any other outcome counts as no.
QCoro::Task<bool> askToConfirm(QWidget* page, RecordingsQuestion question)
{
    AppConfirmDialogOptions options;
    options.title = std::move(question.title);
    options.message = std::move(question.message);
    options.confirmLabel = QStringLiteral("删除");
    options.isDestructive = true;
    options.cancelKey = std::move(question.cancelKey);
    options.confirmKey = std::move(question.confirmKey);
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(page, std::move(options));
    co_return outcome == true;
}

} // namespace

// The controller gets this page as its host while being built, before any widget exists. The panes
// are built next, and only then is stateChanged connected, since render reads m_model, m_body and
// m_errorLabel. The load is spawned, so the constructor returns before it finishes.
RecordingManagementPage::RecordingManagementPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
    , m_savePicker(container.read(recordingSavePickerProvider))
    , m_controller(composeRecordingsController(container, static_cast<RecordingsHost&>(*this)))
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

    connect(m_controller.get(), &ControllerBase::stateChanged, this, &RecordingManagementPage::render);
    // Brings the stack in line with the controller's current state before any change is signalled.
    render();
    spawn(load());
}

RecordingManagementPage::~RecordingManagementPage() = default;

const RecordingsViewState& RecordingManagementPage::state() const
{
    return m_controller->state();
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
    // A spacer as wide as the back button balances it on the right.
    row->addSpacing(back->sizeHint().width());
    return bar;
}

QWidget* RecordingManagementPage::buildSpinnerBody()
{
    auto* spinner = new AppSpinner(nullptr);
    spinner->setObjectName(QStringLiteral("recording-loading"));
    return makeCentredColumn(this, {spinner}, kCentred);
}

QWidget* RecordingManagementPage::buildErrorBody()
{
    // Starts empty; render fills it from state.loadError each time it shows this pane, which is
    // why it is kept in m_errorLabel.
    auto* message = plainLabel(QString(), appFont(AppTextStyle::secondary), AppDesignTokens::of().textSecondary, nullptr);
    message->setObjectName(QStringLiteral("recording-load-error"));
    m_errorLabel = message;
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("recording-retry"));
    setButtonVariant(retry, AppButtonVariant::text);
    retry->setAutoDefault(false);
    // Runs the same load as the constructor, without awaiting it; the stack changes only when the
    // controller's state does.
    connect(retry, &QPushButton::clicked, this, [this] { spawn(load()); });
    return makeCentredColumn(this, {message, retry}, kCentred);
}

QWidget* RecordingManagementPage::buildEmptyBody()
{
    const QColor secondary = AppDesignTokens::of().textSecondary;
    auto* icon = new QLabel;
    icon->setPixmap(appIconPixmap(AppIcon::audioFile, kEmptyIconSize, secondary, devicePixelRatioF()));
    auto* text = plainLabel(QStringLiteral("暂无录音文件"), appFont(AppTextStyle::body), secondary, nullptr);
    text->setObjectName(QStringLiteral("recording-empty"));
    return makeCentredColumn(this, {icon, text}, kCentred);
}

QWidget* RecordingManagementPage::buildListBody()
{
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar reports the chosen age in days, and deleting everything older is left to the
    // controller.
    column->addWidget(new BatchDeleteBar([this](int days) { spawn(m_controller->deleteRecordingsBefore(days)); }, body));
    column->addWidget(divider(body, 0));
    m_model = new RecordingListModel(this);
    m_list = new RecordingListView(m_model, body);
    m_list->setObjectName(QStringLiteral("recording-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    connect(m_list, &RecordingListView::exportRequested, this,
            [this](const RecordingInfo& info) { spawn(m_controller->exportRecording(info)); });
    connect(m_list, &RecordingListView::deleteRequested, this,
            [this](const RecordingInfo& info) { spawn(m_controller->deleteRecording(info)); });
    // A scroll area's wheel events arrive at its viewport, so the pull-to-reload filter watches
    // the viewport rather than the view.
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);
    return body;
}

// The model is refreshed on every state change, even while another pane shows, so the list already
// holds the current rows when it appears. The checks run in order: loading wins over an error, and
// an error wins over an empty list. A state that is loading while still carrying an old loadError
// therefore shows the spinner. The error label is rewritten only when the error pane is chosen.
void RecordingManagementPage::render()
{
    const RecordingsViewState& state = m_controller->state();
    m_model->setRecordings(state.recordings);
    if (state.loading) {
        m_body->setCurrentWidget(m_spinnerBody);
    } else if (state.loadError) {
        m_errorLabel->setText(*state.loadError);
        m_body->setCurrentWidget(m_errorBody);
    } else if (state.recordings.isEmpty()) {
        m_body->setCurrentWidget(m_emptyBody);
    } else {
        m_body->setCurrentWidget(m_listBody);
    }
}

// Counts upward wheel travel only while the list is scrolled to its top; angleDelta y is positive
// upwards, and a mouse notch is usually 120. Example: at the top, notches of 120 make 120 and then
// 240, which reaches kPullToReload, starts a load and resets the count, so a third notch starts
// again from 120. Those upward events are swallowed so the view never sees them. Any other wheel
// event on the viewport, downward or away from the top, resets the count and passes through.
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

// Returns the controller's task so a caller can await the load; the page's own callers spawn it
// and carry on.
QCoro::Task<void> RecordingManagementPage::load()
{
    return m_controller->load();
}

// Uses the picker read from the container at construction, with this page as the parent argument.
QCoro::Task<std::optional<QString>> RecordingManagementPage::pickSavePath(RecordingSaveRequest request)
{
    return m_savePicker(this, std::move(request));
}

QCoro::Task<bool> RecordingManagementPage::confirm(RecordingsQuestion question)
{
    return askToConfirm(this, std::move(question));
}

// Returns at once: show does not wait, and the dialog, parented to the window, deletes itself when
// dismissed.
void RecordingManagementPage::inform(RecordingsQuestion notice)
{
    auto* dialog = new NoticeDialog(window(), notice.title, notice.message);
    dialog->show();
}

// A none notice shows nothing; success and error each show a snack bar of that kind on this page.
void RecordingManagementPage::notify(const RecordingsNotice& notice)
{
    switch (notice.kind) {
    case RecordingsNotice::Kind::none:
        return;
    case RecordingsNotice::Kind::success:
        AppSnackBar::success(this, notice.text);
        return;
    case RecordingsNotice::Kind::error:
        AppSnackBar::error(this, notice.text);
        return;
    }
}

} // namespace cf
