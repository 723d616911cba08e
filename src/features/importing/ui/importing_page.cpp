/*
 * Hosts the import flow as a page: the constructor composes an ImportingPageController with the
 * page as its host, then builds a header, a scrollable column holding the file chooser, the
 * selected-file form card and the progress card, and a floating action bar. Clicks, drops and
 * field edits are forwarded to the controller, with asynchronous calls started through spawn.
 * Whenever the controller emits stateChanged, render derives the visible parts and field contents
 * from its state. The page also implements the host calls, such as file picking, confirmation
 * dialogs, snack bars and navigation. Teardown releases the controller first, and m_tearingDown
 * stops render and isShown from touching the page during that release.
 */
#include "features/importing/ui/importing_page.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/consent/cloud_features_check.h"
#include "core/errors/cf_exception.h"
#include "core/format/text_limits.h"
#include "core/routing/route_paths.h"
#include "features/consent/ui/cloud_features_settings.h"
#include "features/consent/ui/sensitive_consent_dialog.h"
#include "features/importing/logic/importing_page_controller.h"
#include "features/importing/ui/audio_file_picker.h"
#include "features/importing/ui/import_drop_target.h"
#include "features/importing/ui/import_elided_label.h"
#include "features/importing/ui/import_file_chooser.h"
#include "features/importing/ui/import_progress_card.h"
#include "features/preparation/ui/pre_meeting_form_card.h"
#include "features/preparation/ui/pre_meeting_material_card.h"
#include "features/preparation/ui/pre_meeting_participant_card.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/floating_action_bar.h"
#include "ui/widgets/plain_text_runes_limit.h"
#include "ui/widgets/runes_length_formatter.h"

namespace cf {

namespace {

// The form stages use the wider column; the progress stages narrow it to 560 px.
constexpr int kFormMaxWidth = 800;
constexpr int kProgressMaxWidth = 560;
constexpr int kAgendaLines = 3;
constexpr int kFloatingBarMargin = 16;
// Blank space added at the foot of the selected card, so its last fields can scroll up past the
// floating bar that overlays the page bottom.
constexpr int kBottomRoom = 96;

// The QPointer is checked before the push, so if the router is already gone when the coroutine
// runs, nothing happens.
QCoro::Task<void> pushPrivacy(QPointer<Router> router)
{
    if (router)
        co_await router->push(QString::fromLatin1(kPrivacyRoute));
}

// Builds the three privacy lines shown inside the upload confirmation; the widget is created
// without a parent and goes to the dialog through options.extra, and the context is used only for
// the icons' device pixel ratio.
QWidget* privacyPoints(QWidget* context)
{
    auto* points = new QWidget;
    auto* column = new QVBoxLayout(points);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    const std::pair<AppSvgIcon, QString> lines[] = {
        {AppSvgIcon::lock, QStringLiteral("传输与存储全程加密")},
        {AppSvgIcon::deleteOutline, QStringLiteral("转写完成后云端文件自动删除")},
        {AppSvgIcon::storage, QStringLiteral("转写结果仅加密保存在本机")},
    };
    for (const auto& [icon, text] : lines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* mark = new QLabel(points);
        mark->setPixmap(appSvgIconPixmap(icon, 16, AppColorScheme::of().primary, context->devicePixelRatioF()));
        row->addWidget(mark);
        row->addWidget(makePlainLabel(text, points, {.pixelSize = 13, .color = AppDesignTokens::of().textSecondary}),
                       1);
        column->addLayout(row);
    }
    return points;
}

} // namespace

ImportingPage::ImportingPage(ProviderContainer& container, Router* router, std::optional<QString> meetingId,
                             std::unique_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
    , m_pickAudioFile(container.read(audioFilePickerProvider))
{
    setObjectName(QStringLiteral("page-importing"));
    // The controller is composed before any widget is built, because the callbacks and drop
    // handlers below all call through m_controller.
    m_controller = composeImportingPageController(container, *this, std::move(meetingId), std::move(clock));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader());

    QScrollArea* scroll = makeVerticalScrollArea(this);
    outer->addWidget(scroll, 1);
    m_content = new QWidget(scroll);
    auto* list = new QVBoxLayout(m_content);
    list->setContentsMargins(0, 16, 0, 16);
    list->setSpacing(16);
    m_chooser =
        new ImportFileChooser([this] { spawn(m_controller->pickFile()); }, [this] { openPrivacyPolicy(); }, m_content);
    list->addWidget(m_chooser);
    list->addWidget(buildSelectedCard(container.read(materialFilePickerProvider), m_content));
    m_progressCard =
        new ImportProgressCard([this] { m_controller->runInBackground(); }, [this] { m_controller->retry(); },
                               [this] { m_controller->openCloudSettings(); }, m_content);
    list->addWidget(m_progressCard);
    list->addStretch(1);

    setCentredScrollContent(scroll, m_content);

    const auto hover = [this](bool hovering) { m_controller->setDragHovering(hovering); };
    const auto drop = [this](QList<DroppedItem> items) { spawn(m_controller->onDrop(std::move(items))); };
    // The idle drop card and the selected card share the same hover and drop handlers, so a file
    // can be dropped in either stage and goes through the same controller path.
    new ImportDropTarget(m_chooser->dropCard(), hover, drop);
    new ImportDropTarget(m_selectedCard, hover, drop);

    buildFloatingBar();
    // Scrolling keeps focused fields out from under the floating bar, since the bar is laid over
    // the scroll area.
    keepFocusClearOfFloatingBar(scroll, m_floatingBar);
    connect(m_controller.get(), &ImportingPageController::stateChanged, this, &ImportingPage::render);
    // An initial render, right after connecting, shows the controller's starting state before any
    // change is signalled.
    render();

    // opened() is deferred to the next event-loop turn, so it runs after construction has
    // finished; the timer is tied to the page and is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_controller)
            m_controller->opened();
    });
}

ImportingPage::~ImportingPage()
{
    // Set before the reset so that any stateChanged or isShown call made while the controller is
    // being destroyed finds the page already leaving.
    m_tearingDown = true;
    // The logic holds this page as its host: it goes first.
    m_controller.reset();
}

QWidget* ImportingPage::buildHeader()
{
    const AppColorScheme& colors = AppColorScheme::of();
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(12);
    QLabel* title = makePlainLabel(QStringLiteral("导入音视频"), bar, {.font = appFont(AppTextStyle::heading)});
    title->setObjectName(QStringLiteral("import-page-title"));
    layout->addWidget(title);

    m_processing = new QWidget(bar);
    m_processing->setObjectName(QStringLiteral("import-processing-pill"));
    // A plain QWidget paints a stylesheet background only with WA_StyledBackground; the ID
    // selector limits the rounded fill to the pill itself.
    m_processing->setAttribute(Qt::WA_StyledBackground);
    m_processing->setStyleSheet(QStringLiteral("#import-processing-pill { background: %1; border-radius: 10px; }")
                                    .arg(colors.primaryContainer.name()));
    auto* pill = new QHBoxLayout(m_processing);
    pill->setContentsMargins(8, 2, 10, 2);
    pill->setSpacing(6);
    auto* dot = new QLabel(m_processing);
    dot->setPixmap(appIconPixmap(AppIcon::recordDot, 8, colors.primary, devicePixelRatioF()));
    pill->addWidget(dot);
    pill->addWidget(makePlainLabel(QStringLiteral("处理中"), m_processing, {.pixelSize = 12, .color = colors.primary}));
    layout->addWidget(m_processing, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    m_backgroundHint = new ImportElidedLabel(bar);
    m_backgroundHint->setObjectName(QStringLiteral("import-background-hint"));
    m_backgroundHint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setWindowTextColor(m_backgroundHint, AppDesignTokens::of().textSecondary);
    m_backgroundHint->setFullText(QStringLiteral("可离开此页面，识别将在后台继续，完成后可在会议记录中查看"));
    // A stretch factor of 3 gives the hint most of the spare header width, and the elided label
    // shortens the text to whatever is left.
    layout->addWidget(m_backgroundHint, 3);
    return bar;
}

QWidget* ImportingPage::buildSelectedCard(MaterialFilePicker materialPicker, QWidget* parent)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    m_selectedCard = new FormCard(QString(), parent);
    m_selectedCard->setObjectName(QStringLiteral("import-selected-card"));
    QVBoxLayout* body = m_selectedCard->body();

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    auto* icon = new QLabel(m_selectedCard);
    icon->setPixmap(appIconPixmap(AppIcon::audioFile, 32, AppColorScheme::of().primary, devicePixelRatioF()));
    fileRow->addWidget(icon);
    auto* fileTexts = new QVBoxLayout;
    fileTexts->setSpacing(2);
    m_selectedName = new ImportElidedLabel(m_selectedCard);
    m_selectedName->setObjectName(QStringLiteral("import-selected-file-name"));
    QFont nameFont = m_selectedName->font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    m_selectedName->setFont(nameFont);
    m_selectedMetadata = makePlainLabel(QString(), m_selectedCard, {.pixelSize = 12, .color = tokens.textSecondary});
    m_selectedMetadata->setObjectName(QStringLiteral("import-selected-file-metadata"));
    fileTexts->addWidget(m_selectedName);
    fileTexts->addWidget(m_selectedMetadata);
    fileRow->addLayout(fileTexts, 1);
    body->addLayout(fileRow);

    auto* information = new FormCard(QStringLiteral("会议信息"), m_selectedCard);
    information->body()->addWidget(preMeetingFieldLabel(QStringLiteral("会议标题"), information));
    m_title = new QLineEdit(information);
    m_title->setObjectName(QStringLiteral("import-title-field"));
    // Files dropped on a field belong to the card as a whole.
    m_title->setAcceptDrops(false);
    applyPreMeetingFieldStyle(m_title, QStringLiteral("留空将在生成纪要时自动补全"));
    new RunesLengthFormatter(kFormTitleMaxRunes, m_title);
    // Each edit goes straight to the controller; render writes the state back only when it
    // differs, so typing does not loop or reset the cursor.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) { m_controller->setTitle(text); });
    information->body()->addWidget(m_title);
    information->body()->addWidget(preMeetingFieldLabel(QStringLiteral("会议议程"), information));
    m_agenda = new QPlainTextEdit(information);
    m_agenda->setObjectName(QStringLiteral("import-agenda-field"));
    m_agenda->setAcceptDrops(false);
    applyPreMeetingFieldStyle(m_agenda, QStringLiteral("粘贴议程或要点，帮助 AI 理解会议背景"));
    m_agenda->setTabChangesFocus(true);
    m_agenda->setFixedHeight(plainTextFieldHeight(m_agenda, kAgendaLines));
    const auto* agendaLimit = new PlainTextRunesLimit(kFormAgendaMaxRunes, m_agenda);
    // While the runes limit is trimming text, the intermediate textChanged signals are skipped and
    // only the trimmed text reaches the controller.
    connect(m_agenda, &QPlainTextEdit::textChanged, this, [this, agendaLimit] {
        if (!agendaLimit->isCutting())
            m_controller->setAgenda(m_agenda->toPlainText());
    });
    information->body()->addWidget(m_agenda);
    body->addWidget(information);

    MaterialCardCallbacks materialCallbacks;
    materialCallbacks.convert = [this](QStringList paths, std::function<bool()> wanted) {
        return m_controller->convertMaterials(std::move(paths), std::move(wanted));
    };
    materialCallbacks.onAdd = [this](const PreMeetingMaterialInput& material) { m_controller->addMaterial(material); };
    materialCallbacks.onRemove = [this](int index) { m_controller->removeMaterial(index); };
    // Changes in the converting flag are reported only while the page is shown, so a conversion
    // that finishes after teardown or navigation does not update the controller.
    materialCallbacks.onConvertingChanged = [this](bool converting) {
        if (isShown())
            m_controller->setMaterialsConverting(converting);
    };
    m_materialCard = new PreMeetingMaterialCard(std::move(materialPicker), QStringLiteral("import-material"), false,
                                                std::move(materialCallbacks), m_selectedCard);
    body->addWidget(m_materialCard);

    ParticipantCardCallbacks participantCallbacks;
    // The controller and the card are updated together, so render's row-count check then finds
    // them equal and does not rebuild the rows.
    participantCallbacks.onAdd = [this] {
        m_controller->addParticipant();
        m_participantCard->appendRow();
    };
    participantCallbacks.onRemove = [this](int index) {
        m_controller->removeParticipant(index);
        m_participantCard->removeRow(index);
    };
    // A name edit resends the role already in state; value(index) yields an empty string when that
    // index has no role.
    participantCallbacks.onNameChanged = [this](int index, const QString& text) {
        m_controller->setParticipant(index, text, m_controller->state().participantRoles.value(index));
    };
    participantCallbacks.onRoleChanged = [this](int index, const QString& text) {
        m_controller->setParticipant(index, m_controller->state().participantNames.value(index), text);
    };
    m_participantCard = new PreMeetingParticipantCard(QStringLiteral("import-participant"),
                                                      std::move(participantCallbacks), m_selectedCard);
    body->addWidget(m_participantCard);
    body->addSpacing(kBottomRoom);
    return m_selectedCard;
}

void ImportingPage::buildFloatingBar()
{
    const FloatingActionBar bar = makeFloatingActionBar(this, QStringLiteral("import-floating-bar"));
    m_floatingBar = bar.surface;
    auto* cancel = new QPushButton(QStringLiteral("取消"), m_floatingBar);
    cancel->setObjectName(QStringLiteral("import-cancel-selected"));
    setButtonVariant(cancel, AppButtonVariant::text);
    auto* repick = new QPushButton(QStringLiteral("重新选择"), m_floatingBar);
    repick->setObjectName(QStringLiteral("import-repick"));
    repick->setIcon(appSvgIconSet(AppSvgIcon::swap, 18, AppColorScheme::of().primary, devicePixelRatioF()));
    setButtonVariant(repick, AppButtonVariant::outlined);
    m_startButton = new QPushButton(QStringLiteral("开始转写"), m_floatingBar);
    m_startButton->setObjectName(QStringLiteral("import-start-upload"));
    m_startButton->setIcon(appSvgIconSet(AppSvgIcon::play, 18, AppColorScheme::of().onPrimary, devicePixelRatioF()));
    setButtonVariant(m_startButton, AppButtonVariant::filled);
    styleFloatingActions({cancel, repick, m_startButton});
    bar.row->addWidget(cancel, 1);
    bar.row->addWidget(repick, 1);
    // Stretch factors 1, 1 and 2 make the start button twice as wide as each of the other two.
    bar.row->addWidget(m_startButton, 2);
    connect(cancel, &QPushButton::clicked, this, [this] { spawn(m_controller->cancelSelected()); });
    connect(repick, &QPushButton::clicked, this, [this] { spawn(m_controller->pickFile()); });
    // Starting goes through confirmAndStart, which can show the confirmation dialogs below before
    // anything is uploaded.
    connect(m_startButton, &QPushButton::clicked, this, [this] { spawn(m_controller->confirmAndStart()); });
    placeFloatingBar();
}

void ImportingPage::placeFloatingBar()
{
    // The null check covers calls made before buildFloatingBar has assigned the bar.
    if (m_floatingBar)
        placeFloatingActionBar(m_floatingBar, kFormMaxWidth, kFloatingBarMargin);
}

void ImportingPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar is placed by hand over the page rather than by a layout, so it has to be
    // repositioned after every resize.
    placeFloatingBar();
}

void ImportingPage::openPrivacyPolicy()
{
    spawn(pushPrivacy(m_router));
}

void ImportingPage::render()
{
    // Nothing is rendered during teardown or once the controller is gone.
    if (m_tearingDown || !m_controller)
        return;
    const ImportingPageViewState& s = m_controller->state();
    // Example: in the uploading stage, inForm is false and processing is true, so the pill and
    // hint show, the column narrows to 560, the chooser, selected card and floating bar hide, and
    // the progress card shows.
    const bool inForm = s.stage == ImportStage::idle || s.stage == ImportStage::selected;
    const bool processing = s.stage == ImportStage::uploading || s.stage == ImportStage::transcribing;
    m_processing->setVisible(processing);
    m_backgroundHint->setVisible(processing);
    m_content->setMaximumWidth(inForm ? kFormMaxWidth : kProgressMaxWidth);

    m_chooser->setVisible(s.stage == ImportStage::idle);
    m_chooser->dropCard()->setHighlighted(s.dragHovering);
    m_selectedCard->setVisible(s.stage == ImportStage::selected);
    m_selectedCard->setHighlighted(s.dragHovering);
    m_progressCard->setVisible(!inForm);
    m_floatingBar->setVisible(s.stage == ImportStage::selected);
    // Start stays disabled while materials are still converting.
    m_startButton->setEnabled(!s.materialsConverting);

    m_selectedName->setFullText(s.fileName.value_or(QString()));
    m_selectedMetadata->setText(fileMetadata(s.fileName, s.fileSize));
    // Text is written only when it differs, because setText would move the cursor and fire
    // textChanged, which would push the same value back to the controller.
    if (m_title->text() != s.title)
        m_title->setText(s.title);
    if (m_agenda->toPlainText() != s.agenda)
        m_agenda->setPlainText(s.agenda);
    // Rows are rebuilt only when the counts differ, so editing a name or role does not replace the
    // row widgets under the user's cursor.
    if (m_participantCard->rowCount() != s.participantNames.size()) {
        QList<Participant> rows;
        for (qsizetype i = 0; i < s.participantNames.size(); ++i)
            rows.append(Participant{s.participantNames[i], s.participantRoles[i]});
        m_participantCard->setRows(rows);
    }
    // A cached copy of the last materials pushed avoids resetting the material card on every state
    // change.
    if (m_shownMaterials != s.materials) {
        m_shownMaterials = s.materials;
        m_materialCard->setMaterials(s.materials);
    }
    // The material card is marked refused when the state reports a conversion that this card is
    // not itself running.
    m_materialCard->setRefused(s.materialsConverting && !m_materialCard->isConverting());
    // The progress card is fed only outside the form stages, which are also the only stages in
    // which it is visible.
    if (!inForm)
        m_progressCard->setViewState(s);
    // Placement is repeated in the selected stage, since the bar has just been shown and the
    // content width may have changed.
    if (s.stage == ImportStage::selected)
        placeFloatingBar();
}

bool ImportingPage::isShown() const
{
    // False both while tearing down and after go() has handed the page to the router.
    return !m_tearingDown && !m_left;
}

void ImportingPage::showInfo(const QString& message)
{
    AppSnackBar::show(this, message, AppSnackBarType::info);
}

void ImportingPage::showSuccess(const QString& message)
{
    AppSnackBar::success(this, message);
}

void ImportingPage::showError(const QString& message)
{
    AppSnackBar::error(this, message);
}

QCoro::Task<MediaFilePick> ImportingPage::pickMediaFile()
{
    // A copy: the page may go while the dialog is open.
    const AudioFilePicker picker = m_pickAudioFile;
    MediaFilePick pick;
    // A failing picker is caught and turned into failure text in the result, so the exception
    // never leaves the coroutine.
    try {
        pick.file = co_await picker(this);
    } catch (...) {
        pick.failure = thrownText(std::current_exception());
    }
    co_return pick;
}

QCoro::Task<bool> ImportingPage::confirmDiscardForm()
{
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("放弃本次导入？");
    options.message = QStringLiteral("已填写的标题、议程、参会人与已添加的材料将一并清空。");
    options.confirmLabel = QStringLiteral("清空并返回");
    options.confirmKey = QStringLiteral("import-cancel-confirm");
    options.isDestructive = true;
    // Nothing of this page is touched after the await: it may have gone meanwhile.
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
    // Only an explicit confirmation yields true; any other outcome, such as a cancel or a
    // dismissal, yields false.
    co_return outcome == true;
}

QCoro::Task<bool> ImportingPage::confirmUpload()
{
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("文件将上传到云端转写");
    options.message = QStringLiteral("导入的音频/视频文件将加密上传，由云端服务完成转写。是否继续？");
    options.confirmLabel = QStringLiteral("继续上传");
    options.confirmKey = QStringLiteral("import-privacy-confirm");
    options.cancelKey = QStringLiteral("import-privacy-cancel");
    // The privacy points are shown under the message, so the user sees the handling promises
    // before agreeing to upload.
    options.extra = privacyPoints(this);
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
    co_return outcome == true;
}

QCoro::Task<bool> ImportingPage::askSensitiveConsent()
{
    // The router may already be gone, in which case data() passes a null pointer.
    return showSensitiveConsentNotice(this, m_router.data());
}

QCoro::Task<CloudOffChoice> ImportingPage::offerCloudSettings()
{
    AppConfirmDialogOptions options;
    options.title = kCloudFeaturesOffTitle;
    options.message = cloudFeaturesOffMessage(QStringLiteral("导入音视频转写"));
    options.confirmLabel = kCloudFeaturesSettingsLabel;
    options.confirmKey = QStringLiteral("import-cloud-settings-confirm");
    options.cancelKey = QStringLiteral("import-cloud-settings-cancel");
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
    // A confirmation maps to opening settings; every other outcome maps to cancel.
    co_return outcome == true ? CloudOffChoice::openSettings : CloudOffChoice::cancel;
}

void ImportingPage::openCloudSettings()
{
    // Pushed, not replacing this page: the picked file and the form wait
    // under the settings.
    openCloudFeaturesSettings(m_router);
}

void ImportingPage::go(const QString& location)
{
    // Without a router the call does nothing, and m_left stays false, so the page still counts as
    // shown.
    if (!m_router)
        return;
    // The router lets the page go on a later turn; until then it is no longer on screen.
    m_left = true;
    m_router->go(location);
}

} // namespace cf
