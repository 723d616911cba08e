/*
 * Lays out the pre-meeting form page and is the host its controller calls back through. The
 * controller holds the form and the decisions; the page writes widget edits into
 * m_controller->form() and writes form or controller changes back into the widgets. Material rows
 * are redrawn only when the published materials change, and the two action buttons follow the
 * controller's stateChanged. Work that needs a visible page, such as loading a draft or resetting
 * the form, is deferred one event-loop turn through afterFrame and dropped if the page is hidden
 * by then.
 */
#include "features/meeting/ui/pre_meeting_page.h"

#include <algorithm>
#include <utility>
#include <variant>

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/consent/cloud_features_check.h"
#include "core/format/text_limits.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/stats/stats.h"
#include "features/consent/ui/cloud_features_settings.h"
#include "features/meeting/ui/pre_meeting_help_dialog.h"
#include "features/meeting/ui/recording_consent_dialog.h"
#include "features/preparation/ui/pre_meeting_form_card.h"
#include "features/preparation/ui/pre_meeting_material_card.h"
#include "features/preparation/ui/pre_meeting_participant_card.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/page_navigation.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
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

// Widest the scroll content may grow; the floating bar is placed with the same width so the two
// line up.
constexpr int kMaxContentWidth = 800;
constexpr int kAgendaMaxLines = 3;
// Space under the floating bar, also used as the outer bottom margin so the form stops where the
// bar does.
constexpr int kFloatingBarMargin = 16;
// Extra space after the last card, so it can scroll up out from under the floating bar.
constexpr int kBottomRoom = 80;

} // namespace

// Accepts a draft either on its own or wrapped in a MeetingEntry variant; an entry holding any
// other alternative, or an argument of any other type, gives none.
std::optional<QString> preMeetingDraftIdOf(const RouteArgument& argument)
{
    if (const std::optional<MeetingEntryEditDraft> draft = argument.as<MeetingEntryEditDraft>())
        return draft->meetingId;
    if (const std::optional<MeetingEntry> entry = argument.as<MeetingEntry>()) {
        if (const auto* draft = std::get_if<MeetingEntryEditDraft>(&*entry))
            return draft->meetingId;
    }
    return std::nullopt;
}

PreMeetingPage::PreMeetingPage(ProviderContainer& container, Router* router, std::optional<QString> draftMeetingId,
                               QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_controller(composePreMeetingPageController(container, *this, std::move(draftMeetingId), this))
{
    // The controller is composed in the initializer list before build() runs, because build reads
    // the form and connects the fields to it.
    build();
    if (const std::optional<QString> id = m_controller->draftMeetingId()) {
        // The draft load waits one event-loop turn and is skipped if the page is not visible by
        // then.
        afterFrame([this, id = *id] { spawn(m_controller->loadDraft(id)); });
    }
}

PreMeetingPage::~PreMeetingPage() = default;

bool PreMeetingPage::takeRoute(const RouteState& route)
{
    // Hidden (the window in the tray), the page is built afresh as before;
    // the form itself lives on in its holder either way.
    if (!isVisible())
        return false;
    // Returning true keeps this instance on screen; setDraftMeetingId lets the controller decide
    // whether to keep, reset or reload the form.
    setDraftMeetingId(preMeetingDraftIdOf(route.argument));
    return true;
}

QWidget* PreMeetingPage::focusLanding() const
{
    return m_title;
}

void PreMeetingPage::build()
{
    setObjectName(QStringLiteral("page-pre-meeting"));
    auto* outer = new QVBoxLayout(this);
    // The form ends where the floating bar does: in the strip below the
    // bar it would show through the gap, under the page's actions.
    outer->setContentsMargins(0, 0, 0, kFloatingBarMargin);
    outer->setSpacing(0);
    // The 56 px top bar stays fixed; only the area below it scrolls.
    outer->addWidget(buildTopBar());

    QScrollArea* scroll = makeVerticalScrollArea(this);
    outer->addWidget(scroll, 1);
    auto* content = new QWidget(scroll);
    content->setMaximumWidth(kMaxContentWidth);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 16, 0, 0);
    list->setSpacing(16);
    list->addWidget(makePlainLabel(QStringLiteral("可补充会前信息，填写后相关术语和人名转写更准确，纪要更贴合会议"), content,
                                   {.pixelSize = 13, .color = AppDesignTokens::of().textSecondary, .wordWrap = true}));
    list->addWidget(buildInformationCard(content));

    MaterialCardCallbacks materialCallbacks;
    // The card hands over the picked paths and a predicate that says whether the result is still
    // wanted, and it gets the controller's conversion task back.
    materialCallbacks.convert = [this](QStringList paths, std::function<bool()> wanted) {
        return m_controller->convertMaterials(std::move(paths), std::move(wanted));
    };
    materialCallbacks.onAdd = [this](const PreMeetingMaterialInput& material) {
        m_controller->form().addMaterial(material);
    };
    materialCallbacks.onRemove = [this](int index) { m_controller->form().removeMaterial(index); };
    // The counts are ignored; the controller is only told that a selection happened.
    materialCallbacks.onMaterialsAdded = [this](int, int) { m_controller->reportMaterialsSelected(); };
    materialCallbacks.onConvertingChanged = [this](bool converting) { m_controller->setMaterialsConverting(converting); };
    m_materialCard =
        new PreMeetingMaterialCard(m_container.read(materialFilePickerProvider), QStringLiteral("pre-meeting-material"),
                                   true, std::move(materialCallbacks), content);
    list->addWidget(m_materialCard);

    ParticipantCardCallbacks participantCallbacks;
    // Adding and removing go through page methods that update the form and the card together, so
    // row indexes stay in step.
    participantCallbacks.onAdd = [this] { addParticipant(); };
    participantCallbacks.onRemove = [this](int index) { removeParticipant(index); };
    participantCallbacks.onNameChanged = [this](int index, const QString& text) {
        m_controller->form().setParticipantName(index, text);
    };
    participantCallbacks.onRoleChanged = [this](int index, const QString& text) {
        // A cleared role field is stored as no role, not as an empty string.
        m_controller->form().setParticipantRole(index, text.isEmpty() ? std::nullopt : std::optional(text));
    };
    m_participantCard = new PreMeetingParticipantCard(QStringLiteral("pre-meeting-participant"),
                                                      std::move(participantCallbacks), content);
    list->addWidget(m_participantCard);
    list->addSpacing(kBottomRoom);
    list->addStretch(1);

    setCentredScrollContent(scroll, content);

    // The floating bar is built after the scroll area, and the focus helper then keeps a focused
    // field from sitting under it.
    buildFloatingBar();
    keepFocusClearOfFloatingBar(scroll, m_floatingBar);
    // The form outlives the page and may already hold values, so the widgets are filled from its
    // current state before listening for later changes.
    fillFromForm();
    // On the first publish there is no previous form, so the materials are always set once.
    m_container.listen(preMeetingFormProvider, this,
                       [this](const std::optional<PreMeetingFormState>& previous, const PreMeetingFormState& next) {
                           // Every keystroke publishes a form; the rows change only with the materials.
                           if (!previous || previous->materials != next.materials)
                               m_materialCard->setMaterials(next.materials);
                       });
    connect(m_controller, &PreMeetingPageController::stateChanged, this, &PreMeetingPage::render);
    // One render at the end gives the buttons the controller's current enabled state.
    render();
}

QWidget* PreMeetingPage::buildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 0, 12, 0);
    QToolButton* back = makeBackButton(QStringLiteral("pre-meeting-back"), bar);
    back->setToolTip(QStringLiteral("返回"));
    // m_router is a QPointer, so after the router is destroyed a click on back does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_router)
            m_router->go(QString::fromLatin1(kMeetingsRoute));
    });
    layout->addWidget(back);
    layout->addStretch(1);
    layout->addWidget(makePlainLabel(QStringLiteral("会前准备"), bar, {.font = appFont(AppTextStyle::title)}));
    layout->addStretch(1);
    auto* help = new QToolButton(bar);
    help->setObjectName(QStringLiteral("pre-meeting-help"));
    help->setToolTip(QStringLiteral("会前准备用途"));
    help->setAccessibleName(QStringLiteral("会前准备用途"));
    help->setAutoRaise(true);
    help->setText(QStringLiteral("?"));
    help->setCursor(Qt::PointingHandCursor);
    // The help button matches the back button's hint, at least 32×32, so the title centred between
    // the two equal stretches stays centred in the bar.
    help->setFixedSize(back->sizeHint().expandedTo(QSize(32, 32)));
    connect(help, &QToolButton::clicked, this, [this] { showPreMeetingHelpDialog(this); });
    layout->addWidget(help);
    return bar;
}

QWidget* PreMeetingPage::buildInformationCard(QWidget* parent)
{
    auto* card = new FormCard(QStringLiteral("会议信息"), parent);
    card->body()->addWidget(preMeetingFieldLabel(QStringLiteral("会议标题"), card));
    m_title = new QLineEdit(card);
    m_title->setObjectName(QStringLiteral("pre-meeting-title"));
    applyPreMeetingFieldStyle(m_title, QStringLiteral("留空将在会议结束后由 AI 生成"));
    // The formatter caps the title at kFormTitleMaxRunes; as a child of the field it lives and
    // dies with it, so no pointer is kept.
    new RunesLengthFormatter(kFormTitleMaxRunes, m_title);
    // The controller is the context: it goes before the fields when the page
    // is destroyed, and a field's last signals must not reach it.
    connect(m_title, &QLineEdit::textChanged, m_controller,
            [this](const QString& text) { m_controller->form().setTitle(text); });
    card->body()->addWidget(m_title);

    card->body()->addWidget(preMeetingFieldLabel(QStringLiteral("会议议程"), card));
    m_agenda = new QPlainTextEdit(card);
    m_agenda->setObjectName(QStringLiteral("pre-meeting-agenda"));
    applyPreMeetingFieldStyle(m_agenda, QStringLiteral("粘贴议程或要点，帮助 AI 理解会议背景"));
    // Tab moves focus to the next field instead of inserting a tab character.
    m_agenda->setTabChangesFocus(true);
    const auto* agendaLimit = new PlainTextRunesLimit(kFormAgendaMaxRunes, m_agenda);
    connect(m_agenda, &QPlainTextEdit::textChanged, m_controller, [this, agendaLimit] {
        // The height is refitted on every change, including the changes made while the limit trims
        // the text.
        fitAgendaHeight();
        // Changes made while the limit is trimming an over-long text are not written to the form,
        // so the form does not receive the text before the cut.
        if (!agendaLimit->isCutting())
            m_controller->form().setAgenda(m_agenda->toPlainText());
    });
    card->body()->addWidget(m_agenda);
    // The first fit sizes the empty agenda to one line before any edit.
    fitAgendaHeight();
    return card;
}

void PreMeetingPage::buildFloatingBar()
{
    const FloatingActionBar bar = makeFloatingActionBar(this, QStringLiteral("pre-meeting-floating-bar"));
    m_floatingBar = bar.surface;
    m_saveButton = new QPushButton(QStringLiteral("暂存"), m_floatingBar);
    m_saveButton->setObjectName(QStringLiteral("pre-meeting-save-draft"));
    m_saveButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    setButtonVariant(m_saveButton, AppButtonVariant::outlined);
    m_startButton = new QPushButton(QStringLiteral("开始会议"), m_floatingBar);
    m_startButton->setObjectName(QStringLiteral("pre-meeting-start-btn"));
    m_startButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    setButtonVariant(m_startButton, AppButtonVariant::filled);
    styleFloatingActions({m_saveButton, m_startButton});
    bar.row->addWidget(m_saveButton, 1);
    // Stretch factors 1 and 2 make Start twice as wide as Save.
    bar.row->addWidget(m_startButton, 2);
    // spawn starts the controller's coroutine without awaiting it; whether the action may run is
    // reflected in the buttons' enabled state set by render.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { spawn(m_controller->saveDraft()); });
    connect(m_startButton, &QPushButton::clicked, this, [this] { spawn(m_controller->enterMeeting()); });
    // The bar is placed once here and again on every resize.
    placeFloatingBar();
}

void PreMeetingPage::placeFloatingBar()
{
    if (m_floatingBar)
        placeFloatingActionBar(m_floatingBar, kMaxContentWidth, kFloatingBarMargin);
}

void PreMeetingPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The floating bar is placed by this call rather than by the page's layout, so every resize
    // has to place it again.
    placeFloatingBar();
}

void PreMeetingPage::fillFromForm()
{
    // Works on a copy of the state, so the widget updates below cannot change what is being read.
    const PreMeetingFormState form = m_controller->form().state();
    showFields(form.title, form.agenda, form.participants);
    m_materialCard->setMaterials(form.materials);
}

void PreMeetingPage::render()
{
    // Both buttons are enabled or disabled together, as the controller decides.
    const bool enabled = m_controller->actionsEnabled();
    m_saveButton->setEnabled(enabled);
    m_startButton->setEnabled(enabled);
}

void PreMeetingPage::fitAgendaHeight()
{
    // A plain text document measures its height in lines.
    const int lines = std::clamp(static_cast<int>(m_agenda->document()->documentLayout()->documentSize().height()), 1,
                                 kAgendaMaxLines);
    m_agenda->setFixedHeight(plainTextFieldHeight(m_agenda, lines));
    // Below the cap the field shows all of its lines, so the scroll bar stays hidden; at the cap
    // it appears when the text is longer.
    m_agenda->setVerticalScrollBarPolicy(lines < kAgendaMaxLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void PreMeetingPage::afterFrame(std::function<void()> work)
{
    // A zero timer runs the work after the events already queued; with this page as context, the
    // work is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this, work = std::move(work)] {
        // The page may have been hidden during the wait, in which case the work is skipped.
        if (isShown())
            work();
    });
}

void PreMeetingPage::setDraftMeetingId(const std::optional<QString>& id)
{
    // The controller compares the id with the one it holds and chooses the action; both actions
    // are deferred like the constructor's load.
    switch (m_controller->changeDraftMeetingId(id)) {
    case PreMeetingPageController::ParameterChange::none:
        return;
    case PreMeetingPageController::ParameterChange::resetForm:
        afterFrame([this] { m_controller->resetForm(); });
        return;
    case PreMeetingPageController::ParameterChange::loadDraft:
        afterFrame([this, id = *id] { spawn(m_controller->loadDraft(id)); });
        return;
    }
}

void PreMeetingPage::addParticipant()
{
    // The form is changed first and then the card, so the card's rows match the form's
    // participants index for index.
    m_controller->form().addParticipant();
    m_participantCard->appendRow();
}

void PreMeetingPage::removeParticipant(int index)
{
    m_controller->form().removeParticipant(index);
    m_participantCard->removeRow(index);
}

bool PreMeetingPage::isShown() const
{
    return isVisible();
}

PreMeetingFieldTexts PreMeetingPage::fieldTexts() const
{
    // Reads the widgets, not the form; names and roles are parallel lists with one entry per card
    // row, and an empty role field gives an empty string.
    PreMeetingFieldTexts texts{m_title->text(), m_agenda->toPlainText(), {}, {}};
    for (int index = 0; index < m_participantCard->rowCount(); ++index) {
        texts.names.append(m_participantCard->nameField(index)->text());
        texts.roles.append(m_participantCard->roleField(index)->text());
    }
    return texts;
}

void PreMeetingPage::showFields(const QString& title, const QString& agenda, const QList<Participant>& participants)
{
    m_title->setText(title);
    // The agenda is replaced only when its text differs, because setPlainText resets the cursor
    // and undo history and sends textChanged, which refits the field and writes the form again.
    if (m_agenda->toPlainText() != agenda)
        m_agenda->setPlainText(agenda);
    m_participantCard->setRows(participants);
}

void PreMeetingPage::notify(const QString& message, PreMeetingNotice kind)
{
    // Each notice kind maps to the matching snack bar style.
    switch (kind) {
    case PreMeetingNotice::info:
        AppSnackBar::show(this, message);
        return;
    case PreMeetingNotice::success:
        AppSnackBar::success(this, message);
        return;
    case PreMeetingNotice::error:
        AppSnackBar::error(this, message);
        return;
    }
}

void PreMeetingPage::notifyErrorWithRetry(const QString& message)
{
    // The controller that asked: a page opened again meanwhile may hold it.
    const QPointer<PreMeetingPageController> controller(m_controller);
    // The retry action can be pressed after the page or controller is gone; the QPointer then
    // turns it into nothing.
    AppSnackBar::show(this, message, AppSnackBarType::error, AppSnackBarAction{QStringLiteral("重试"), [controller] {
                          if (controller)
                              spawn(controller->retryDraftLoad());
                      }});
}

void PreMeetingPage::notifyAboveAll(const QString& message)
{
    // Prefers the snack bar host held by the root messenger key when it exists, and falls back to
    // this page's own.
    if (AppSnackBarHost* root = rootMessengerKey().currentState())
        AppSnackBar::successOn(QPointer<AppSnackBarHost>(root), message);
    else
        AppSnackBar::success(this, message);
}

QCoro::Task<RecordingConsentAnswer> PreMeetingPage::askRecordingConsent()
{
    // Returns the dialog's task as it is; the controller awaits the answer.
    return showRecordingConsentDialog(this);
}

QCoro::Task<CloudOffChoice> PreMeetingPage::offerCloudSettings()
{
    AppConfirmDialogOptions options;
    options.title = kCloudFeaturesOffTitle;
    options.message = cloudFeaturesOffMessage(QStringLiteral("实时转写与智能纪要")) +
                      QStringLiteral("仍然开始时，本场会议不进行实时转写，音频与文本不会上传到云端，结束后也不会生成智能纪要。");
    options.confirmLabel = kCloudFeaturesSettingsLabel;
    options.confirmKey = QStringLiteral("meeting-cloud-settings-confirm");
    options.secondaryLabel = QStringLiteral("仍然开始");
    options.secondaryKey = QStringLiteral("meeting-cloud-settings-continue");
    options.cancelKey = QStringLiteral("meeting-cloud-settings-cancel");
    // Confirm opens the settings, the secondary button starts without cloud features, and the
    // cancel key closes the dialog.
    const ConfirmOutcome outcome = co_await AppConfirmDialog::show(this, std::move(options));
    // An empty outcome means the dialog was cancelled or dismissed; true goes to the settings and
    // false starts locally.
    if (!outcome)
        co_return CloudOffChoice::cancel;
    co_return *outcome ? CloudOffChoice::openSettings : CloudOffChoice::startLocally;
}

void PreMeetingPage::openCloudSettings()
{
    // Pushed over this page, which keeps the form for the way back.
    openCloudFeaturesSettings(m_router);
}

void PreMeetingPage::go(const QString& location, RouteArgument argument)
{
    // Without a router the call does nothing.
    if (m_router)
        m_router->go(location, std::move(argument));
}

} // namespace cf
