/*
 * Implements the post-meeting page: a toolbar over a body area holding a stacked body (importing,
 * import failed, loading, load error, note area) and a side panel with the transcript or the Q&A,
 * placed by hand. The page owns a PostMeetingPageController built one turn of the event loop after
 * construction; the controller keeps the state and calls back into the page as its host for snack
 * bars, confirm dialogs, the format menu, save paths, the clipboard and navigation, while its
 * stateChanged drives render(). render() alone turns state into widgets; clicks are forwarded to
 * the controller, asynchronous ones through spawn. m_tearingDown and m_left mark a page going
 * away, so late renders and coroutines stop touching it.
 */
#include "features/postmeeting/ui/postmeeting_page.h"

#include <algorithm>
#include <utility>

#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "features/consent/ui/cloud_features_settings.h"
#include "features/postmeeting/logic/postmeeting_layout.h"
#include "features/postmeeting/logic/postmeeting_page_controller.h"
#include "features/postmeeting/logic/relative_meeting_time.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/postmeeting/ui/meeting_rename_dialog.h"
#include "features/postmeeting/ui/note_format_menu.h"
#include "features/postmeeting/ui/postmeeting_import_failed_view.h"
#include "features/postmeeting/ui/postmeeting_note_area.h"
#include "features/postmeeting/ui/postmeeting_note_editor.h"
#include "features/postmeeting/ui/postmeeting_page_parts.h"
#include "features/postmeeting/ui/postmeeting_side_panel.h"
#include "features/postmeeting/ui/postmeeting_toolbar.h"
#include "features/postmeeting/ui/share_note_dialog.h"
#include "features/postmeeting/ui/transcript_drawer.h"
#include "features/qa/ui/rag_qa_view.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_markdown_body.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

PostMeetingPage::PostMeetingPage(ProviderContainer& container, Router* router, QString meetingId,
                                 std::unique_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("page-postmeeting"));
    // Holds the focus when the page opens, so the shortcuts work at once; not a tab stop.
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    column->addWidget(makeDivider(QFrame::HLine, this));

    m_bodyArea = new QWidget(this);
    // Resizes of the body area reach eventFilter, which calls layoutBodyArea: m_body, the divider
    // and the side panel have no layout and are placed by setGeometry.
    m_bodyArea->installEventFilter(this);
    m_body = new QStackedWidget(m_bodyArea);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    m_importing = makeCentredColumn(m_body, {progressCircle(nullptr),
                                   makePlainLabel(QStringLiteral("音视频转写处理中..."), nullptr, {.pixelSize = 15}),
                                   makePlainLabel(QStringLiteral("转写完成后自动显示纪要"), nullptr,
                                                  {.pixelSize = 13, .color = tokens.textSecondary})});
    m_importing->setObjectName(QStringLiteral("postmeeting-importing"));
    m_loading = makeCentredColumn(m_body, {progressCircle(nullptr)});
    m_loading->setObjectName(QStringLiteral("postmeeting-loading"));
    m_loadErrorMessage = makePlainLabel(QString(), nullptr, {.pixelSize = 14, .alignment = Qt::AlignCenter,
                                                             .wordWrap = true});
    m_loadErrorMessage->setObjectName(QStringLiteral("postmeeting-load-error"));
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("postmeeting-retry"));
    setButtonVariant(retry, AppButtonVariant::outlined);
    // Retry acts only once the controller exists; it reloads the page through loadPage.
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_controller)
            spawn(m_controller->loadPage());
    });
    m_loadError = makeCentredColumn(m_body, {m_loadErrorMessage, retry});
    // Both builders parent their views to m_body, so it must exist before they run.
    buildNoteArea();
    buildImportFailedView();
    m_body->addWidget(m_importing);
    m_body->addWidget(m_importFailed);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_loadError);
    m_body->addWidget(m_noteArea);
    // The divider and the side panel are children of the body area, placed beside or over m_body;
    // both stay hidden until the state opens the panel.
    m_panelDivider = makeDivider(QFrame::VLine, m_bodyArea);
    buildSidePanel(m_bodyArea);
    m_panelDivider->hide();
    m_sidePanel->hide();
    column->addWidget(m_bodyArea, 1);

    // Until the controller's first render: the spinner, export and share disabled, rename and the
    // transcript toggle hidden.
    m_body->setCurrentWidget(m_loading);
    m_toolbar->exportButton()->setEnabled(false);
    m_toolbar->shareButton()->setEnabled(false);
    m_toolbar->renameButton()->setVisible(false);
    m_toolbar->transcriptToggle()->setVisible(false);

    // The state reaches the core as soon as it exists, so it is made once the
    // page is on screen, not while the router builds it.
    m_clock = std::move(clock);
    // The timer's context is the page, so a page destroyed before this turn never builds a
    // controller; the clock is kept in m_clock until this lambda hands it over.
    QTimer::singleShot(0, this, [this, meetingId = std::move(meetingId)] {
        m_controller = composePostMeetingPageController(m_container, meetingId, *this, std::move(m_clock));
        connect(m_controller.get(), &PostMeetingPageController::stateChanged, this, &PostMeetingPage::render);
        // Transcript changes refresh the guide counts; a render follows only when the editable
        // drawer exists and the meeting has a note, the case of a held edit.
        connect(m_controller.get(), &PostMeetingPageController::transcriptChanged, this, [this] {
            renderGuideCounts();
            // A held edit waits for its segment to reload before it is stored.
            if (m_editableDrawer && m_controller->state().hasNote)
                render();
        });
        connect(m_controller.get(), &PostMeetingPageController::speakersChanged, this,
                &PostMeetingPage::renderGuideCounts);
        render();
        // Takes focus only when no child of the page already holds it, so the shortcuts in
        // keyPressEvent reach the page.
        if (!focusWidget())
            setFocus(Qt::OtherFocusReason);
        // Leaving drops the page with its editor: a navigation the user starts
        // asks first while the note has unsaved edits.
        if (m_router)
            m_router->setLeaveCheck(this, [this] { return confirmLeaving(); });
        // Called last, after the signals and the leave check are in place, so its first state
        // change already reaches render().
        m_controller->enter();
    });
}

PostMeetingPage::~PostMeetingPage()
{
    // Set first so renders and guide count updates triggered while the controller is destroyed
    // return at once.
    m_tearingDown = true;
    // Cleared so the router never calls a leave check that captures this page after it is gone.
    if (m_router)
        m_router->clearLeaveCheck(this);
    // The state holds this page as its host: it goes first.
    m_controller.reset();
}

QWidget* PostMeetingPage::buildToolbar()
{
    auto* bar = new PostMeetingToolbar(this);
    m_toolbar = bar;
    bar->title()->installEventFilter(this);
    // Seeds the full title from the toolbar's initial text, so renderTitle has one to elide before
    // the first render.
    m_fullTitle = bar->title()->text();
    connect(bar, &PostMeetingToolbar::backClicked, this, [this] {
        if (m_controller)
            m_controller->goToMeetings();
    });
    // rename() uses the controller without checking it; the button is shown only by render(),
    // which needs the controller.
    connect(bar, &PostMeetingToolbar::renameClicked, this, [this] { spawn(rename()); });
    connect(bar, &PostMeetingToolbar::transcriptToggleClicked, this, [this] {
        if (m_controller)
            m_controller->toggleTranscriptPanel();
    });
    connect(bar, &PostMeetingToolbar::qaToggleClicked, this, [this] {
        if (m_controller)
            m_controller->toggleQaPanel();
    });
    connect(bar, &PostMeetingToolbar::exportClicked, this, [this] {
        if (m_controller)
            spawn(m_controller->exportNote());
    });
    connect(bar, &PostMeetingToolbar::shareClicked, this, [this] {
        if (m_controller)
            spawn(m_controller->shareNoteLink());
    });
    connect(bar, &PostMeetingToolbar::newMeetingClicked, this, [this] {
        if (m_controller)
            m_controller->goToNewMeeting();
    });
    return bar;
}

void PostMeetingPage::buildImportFailedView()
{
    auto* view = new PostMeetingImportFailedView(m_body);
    connect(view, &PostMeetingImportFailedView::deleteClicked, this, [this] {
        if (m_controller)
            spawn(m_controller->deleteFailedImport());
    });
    connect(view, &PostMeetingImportFailedView::importAgainClicked, this, [this] {
        if (m_controller)
            m_controller->goToImport();
    });
    // Stored only after the signals are wired; every action waits for the controller.
    m_importFailed = view;
}

void PostMeetingPage::buildNoteArea()
{
    m_noteArea = new PostMeetingNoteArea(m_body);
    connect(m_noteArea, &PostMeetingNoteArea::generateClicked, this, [this] {
        if (m_controller)
            spawn(m_controller->generateNote());
    });
    connect(m_noteArea, &PostMeetingNoteArea::cloudSettingsClicked, this,
            [this] { openCloudFeaturesSettings(m_router); });
    connect(m_noteArea, &PostMeetingNoteArea::viewTranscriptClicked, this, [this] {
        if (m_controller)
            m_controller->openSidePanel();
    });
    // The editor is given the stored note again when its text differs, so editing starts from the
    // saved note; setEditorText emits no textEdited, so the controller does not see this as a
    // change.
    connect(m_noteArea, &PostMeetingNoteArea::editClicked, this, [this] {
        if (m_noteArea->editor()->text() != m_controller->note().content)
            setEditorText(m_controller->note().content);
        m_controller->enterEdit();
    });
    connect(m_noteArea, &PostMeetingNoteArea::cancelClicked, this, [this] {
        // Ignored while busy, as the buttons are also disabled then; the text discard() returns
        // goes back into the editor.
        if (m_controller->state().busy)
            return;
        setEditorText(m_controller->discard());
    });
    connect(m_noteArea, &PostMeetingNoteArea::doneClicked, this, [this] { spawn(finishEditing()); });
    // Each keystroke reaches the controller as the whole current text.
    connect(m_noteArea->editor(), &PostMeetingNoteEditor::textEdited, this, [this](const QString& text) {
        if (m_controller)
            m_controller->editText(text);
    });
}

void PostMeetingPage::buildSidePanel(QWidget* parent)
{
    m_sidePanel = new PostMeetingSidePanel(parent);
    connect(m_sidePanel, &PostMeetingSidePanel::closeClicked, this, [this] {
        if (m_controller)
            m_controller->closeSidePanel();
    });
    // The panel's choice between transcript and Q&A is kept by the controller; render() shows it
    // back.
    connect(m_sidePanel, &PostMeetingSidePanel::showsQaChosen, this, [this](bool showsQa) {
        if (m_controller)
            m_controller->setSidePanelShowsQa(showsQa);
    });
}

// Rebuilds the whole page from the controller's state; returns at once before the controller
// exists or while tearing down. Toolbar and side panel are set first, then the body page in this
// precedence: importing, failed import, not loaded (spinner while busy, else the load error), then
// the note area.
void PostMeetingPage::render()
{
    if (m_tearingDown || !m_controller)
        return;
    const PostMeetingPageViewState& page = m_controller->state();
    const PostMeetingViewState& note = m_controller->note();
    const bool actionsDisabled = m_controller->actionsDisabled();

    const std::optional<Meeting> meeting = m_controller->meeting();
    // "会议纪要" stands in as the title while there is no meeting.
    m_fullTitle = meeting ? m_controller->meetingTitle() : QStringLiteral("会议纪要");
    m_toolbar->time()->setVisible(meeting.has_value());
    if (meeting)
        m_toolbar->time()->setText(relativeMeetingTime(QDateTime::fromMSecsSinceEpoch(meeting->startedAtMs)));
    renderTitle();
    m_toolbar->renameButton()->setVisible(meeting.has_value() && !actionsDisabled);
    m_toolbar->exportButton()->setEnabled(!actionsDisabled);
    m_toolbar->shareButton()->setEnabled(!actionsDisabled);
    // Example: panel open, no note and sidePanelShowsQa false: the transcript toggle is hidden and
    // the Q&A toggle is checked, since without a note the panel only shows the Q&A.
    m_toolbar->transcriptToggle()->setVisible(page.hasNote && !page.importFailure);
    // A failed import has nothing to ask about.
    m_toolbar->qaToggle()->setVisible(!page.importFailure);
    m_toolbar->transcriptToggle()->setChecked(page.sidePanelOpen && page.hasNote && !page.sidePanelShowsQa);
    m_toolbar->qaToggle()->setChecked(page.sidePanelOpen && (!page.hasNote || page.sidePanelShowsQa));

    // The panel's views are made before layoutBodyArea places the panel.
    renderSidePanel();
    layoutBodyArea();

    if (page.importing) {
        m_body->setCurrentWidget(m_importing);
        return;
    }
    if (page.importFailure) {
        m_importFailed->setReason(*page.importFailure);
        m_body->setCurrentWidget(m_importFailed);
        return;
    }
    if (!note.loaded) {
        if (page.busy) {
            m_body->setCurrentWidget(m_loading);
        } else {
            // "纪要加载失败" is shown when the state gives no error message of its own.
            m_loadErrorMessage->setText(page.errorMessage.value_or(QStringLiteral("纪要加载失败")));
            m_body->setCurrentWidget(m_loadError);
        }
        return;
    }
    m_body->setCurrentWidget(m_noteArea);

    // Text of only whitespace counts as no text.
    const bool hasText = !note.content.trimmed().isEmpty();
    // Without a note the text is the transcript, shown as the editable drawer.
    const bool transcriptOnly = !page.hasNote && hasText;
    // A line being edited when the note arrives is stored before the
    // transcript makes way; until then (and when the core refuses it) the
    // transcript stays with its editor, so the typed text is not lost.
    const bool holdsEdit = !transcriptOnly && m_editableDrawer && m_editableDrawer->hasUnsavedEdit();
    // Examples: no note with content "hello" shows the editable drawer and the generate button, no
    // body, no guide; a note with empty content, not editing, shows neither drawer nor body, so
    // the guide shows.
    const bool showsDrawer = transcriptOnly || holdsEdit;
    const bool showsBody = !showsDrawer && (hasText || page.noteEditing);
    // The drawer is made once per stretch of need, with m_noteArea as parent, and every
    // editSettled renders the page again so a settled edit can let it go.
    if (transcriptOnly && !m_editableDrawer) {
        m_editableDrawer = new TranscriptDrawerView(composeTranscriptDrawerSource(m_container),
                                                    m_controller->meetingId(), true, m_noteArea);
        m_heldEditStored = false;
        connect(m_editableDrawer, &TranscriptDrawerView::editSettled, this, &PostMeetingPage::render);
        m_noteArea->insertTranscript(m_editableDrawer);
    } else if (!showsDrawer && m_editableDrawer) {
        // Hidden at once, deleted later: render() can run inside the drawer's own editSettled, so
        // it must not be destroyed there; the QPointer is cleared by hand.
        m_editableDrawer->hide();
        m_editableDrawer->deleteLater();
        m_editableDrawer = nullptr;
    }
    // m_heldEditStored lets each held edit start one store; storeHeldEdit clears it when the save
    // cannot go ahead, so a later render tries again.
    if (holdsEdit && !m_heldEditStored && m_editableDrawer->canSaveOpenEdit()) {
        m_heldEditStored = true;
        // On a later turn: the save renders the page again, which must not
        // happen inside this render.
        QTimer::singleShot(0, this, [this] { spawn(storeHeldEdit()); });
    }

    PostMeetingNoteAreaValues values;
    // The banner appears only from 1 ms of network gap up.
    if (page.networkGapTotalMs >= 1)
        values.networkGapText =
            networkGapMessage(networkGapDurationLabel(page.networkGapTotalMs), page.recordingEnabled);
    values.generating = page.generating;
    // Both generate buttons are disabled while generating and during the regeneration cooldown.
    values.generateDisabled = page.generating || m_controller->inRegenCooldown();
    values.showsGenerate = transcriptOnly;
    values.showsGuide = !showsDrawer && !showsBody;
    values.showsBody = showsBody;
    // Under the button that offered a generation, so a refused start says
    // why where it was asked for; the note body has its own strip.
    values.generateErrorShown = !showsBody && !page.generating && page.errorMessage.has_value();
    values.generateOffersSettings = values.generateErrorShown && page.generationNeedsCloud;
    // Edit mode shows only with the note body; a drawer or the guide in its place ends it on
    // screen.
    values.editing = page.noteEditing && showsBody;
    values.busy = page.busy;
    values.content = note.content;
    values.errorMessage = page.errorMessage;
    m_noteArea->render(values);
    // Counts are refreshed only when the guide is visible, as nothing else shows them.
    if (values.showsGuide)
        renderGuideCounts();
    // Every render checks the waiting citation, so one that arrives before the load is shown once
    // the note has loaded.
    showPendingCitation();
}

TranscriptDrawerView* PostMeetingPage::panelDrawer() const
{
    return m_panelDrawer;
}

void PostMeetingPage::showCitedPassage(const CitedPassage& passage)
{
    // A passage with neither a segment nor text has nothing to find and is dropped.
    if (passage.segmentId.isEmpty() && passage.text.isEmpty())
        return;
    m_citedPassage = passage;
    render();
}

void PostMeetingPage::showPendingCitation()
{
    if (!m_citedPassage || !m_controller)
        return;
    const PostMeetingPageViewState& page = m_controller->state();
    // Wait for the load: only then is it known where the transcript shows.
    if (page.busy || page.importing || !m_controller->note().loaded)
        return;
    // Taken out of m_citedPassage, so each citation is handled once even if marking fails.
    const CitedPassage passage = *std::exchange(m_citedPassage, std::nullopt);
    // Without a segment id the text is searched in the rendered note, and only when the meeting
    // has a note; otherwise the segment is marked in the editable drawer when it shows, else in
    // the side panel's drawer switched to the transcript.
    if (passage.segmentId.isEmpty()) {
        if (page.hasNote)
            markNoteLine(passage.text);
        return;
    }
    if (m_editableDrawer) {
        m_editableDrawer->markSegment(passage.segmentId);
        return;
    }
    if (!page.hasNote)
        return;
    m_controller->setSidePanelShowsQa(false);
    m_controller->openSidePanel();
    // The panel drawer is made by renderSidePanel; it is marked only if it already exists.
    if (m_panelDrawer)
        m_panelDrawer->markSegment(passage.segmentId);
}

void PostMeetingPage::markNoteLine(const QString& text)
{
    const int top = m_noteArea->markdown()->markText(text);
    // A negative top means the text was not marked, so nothing scrolls.
    if (top < 0)
        return;
    // After the frame: the note has its height only once laid out.
    const QPointer<PostMeetingPage> self(this);
    QTimer::singleShot(0, this, [self, top] {
        if (!self)
            return;
        QScrollArea* scroll = self->m_noteArea->noteScroll();
        if (!scroll->widget())
            return;
        // Mapped from the markdown body into the scroll content, the coordinates ensureVisible
        // expects; the margin of a third of the viewport keeps the line away from the edge.
        const QPoint at = self->m_noteArea->markdown()->mapTo(scroll->widget(), QPoint(0, top));
        scroll->ensureVisible(at.x(), at.y(), 0, scroll->viewport()->height() / 3);
    });
}

void PostMeetingPage::renderTitle()
{
    QLabel* title = m_toolbar->title();
    const QLabel* time = m_toolbar->time();
    // No wider than its text, so the rename button follows the title
    // instead of standing in the middle of the bar.
    const int textWidth = std::max(title->fontMetrics().horizontalAdvance(m_fullTitle),
                                   !time->isHidden() ? time->fontMetrics().horizontalAdvance(time->text()) : 0);
    title->setMaximumWidth(textWidth + 1);
    m_toolbar->time()->setMaximumWidth(textWidth + 1);
    // Elided to the label's current width; the full title goes in the tooltip only when it was
    // cut. Runs again on each resize of the title through eventFilter.
    title->setText(title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, std::max(0, title->width())));
    title->setToolTip(title->text() == m_fullTitle ? QString() : plainToolTipText(m_fullTitle));
}

void PostMeetingPage::renderSidePanel()
{
    const PostMeetingPageViewState& page = m_controller->state();
    // Nothing is built while the panel is closed or the controller shows the body alone; the
    // transcript view is made only for a meeting with a note, the Q&A view on the first opening.
    if (!page.sidePanelOpen || m_controller->showsBodyAlone())
        return;
    const QString meetingId = m_controller->meetingId();
    // Both views stay built once made, so switching keeps their scroll and input.
    if (page.hasNote && !m_panelDrawer) {
        m_panelDrawer =
            new TranscriptDrawerView(composeTranscriptDrawerSource(m_container), meetingId, false, m_sidePanel);
        m_sidePanel->addView(m_panelDrawer);
    }
    if (!m_qaView) {
        m_qaView = new RagQaView(composeRagQaConversationsSource(m_container), composeProxyConfigSource(m_container),
                                 m_router.data(), meetingId, QStringLiteral("current"), m_sidePanel);
        m_sidePanel->addView(m_qaView);
    }
    // Without a note the panel always shows the Q&A.
    const bool showsQa = !page.hasNote || page.sidePanelShowsQa;
    m_sidePanel->showView(showsQa, showsQa ? static_cast<QWidget*>(m_qaView) : m_panelDrawer, page.hasNote);
}

void PostMeetingPage::renderGuideCounts()
{
    if (m_tearingDown || !m_controller)
        return;
    m_noteArea->setGuideCounts(m_controller->guideCountsText());
}

void PostMeetingPage::layoutBodyArea()
{
    // Example without covering: a 1200 px area with a 400 px panel gives the body 799 px, the
    // divider at 799 and the panel from 800, 400 px wide. When the panel covers, it takes the
    // whole area with its header, over the body.
    const QRect area = m_bodyArea->rect();
    const bool open = m_controller && m_controller->state().sidePanelOpen && !m_controller->showsBodyAlone();
    if (!open) {
        m_body->setGeometry(area);
        m_panelDivider->hide();
        m_sidePanel->hide();
        return;
    }
    const PostMeetingSidePanelLayout layout = postMeetingSidePanelLayout(m_controller->contentWidth(), area.width());
    m_sidePanel->setHeaderShown(layout.covers);
    if (layout.covers) {
        m_body->setGeometry(area);
        m_panelDivider->hide();
        m_sidePanel->setGeometry(area);
    } else {
        const int bodyWidth = std::max(0, area.width() - layout.width - 1);
        m_body->setGeometry(0, 0, bodyWidth, area.height());
        m_panelDivider->setGeometry(bodyWidth, 0, 1, area.height());
        m_panelDivider->show();
        m_sidePanel->setGeometry(bodyWidth + 1, 0, layout.width, area.height());
    }
    m_sidePanel->show();
    // Raised so a covering panel stacks above m_body.
    m_sidePanel->raise();
}

void PostMeetingPage::setEditorText(const QString& text)
{
    m_noteArea->editor()->setText(text);
}

TranscriptDrawerView* PostMeetingPage::editableDrawer() const
{
    return m_editableDrawer.data();
}

// True only for an editable line, plain text or rich text field holding the window's focus; a
// read-only one lets the page's shortcuts act.
bool PostMeetingPage::focusInTextField() const
{
    QWidget* focused = window()->focusWidget();
    if (!focused)
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(focused))
        return !line->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focused))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(focused))
        return !rich->isReadOnly();
    return false;
}

void PostMeetingPage::keyPressEvent(QKeyEvent* event)
{
    if (!m_controller) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The keypad modifier is masked out so the same keys on the keypad count, and Ctrl and Meta
    // both count as the command key.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool command = modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier;
    if (command && event->key() == Qt::Key_Z) {
        // In an editable field the page does not take the shortcut; otherwise it is accepted even
        // without an editable drawer.
        if (focusInTextField()) {
            event->ignore();
            return;
        }
        if (m_editableDrawer)
            m_editableDrawer->handleUndoShortcut();
        event->accept();
        return;
    }
    // Ctrl+F or Meta+F is used only when the editable drawer shows; otherwise it is ignored.
    if (command && event->key() == Qt::Key_F) {
        if (!m_editableDrawer) {
            event->ignore();
            return;
        }
        m_editableDrawer->focusFindField();
        event->accept();
        return;
    }
    // Escape first closes the drawer's replace bar; else, outside an editable field, it closes the
    // side panel; else it goes to the base class.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        if (m_editableDrawer && m_editableDrawer->closeReplaceBar()) {
            event->accept();
            return;
        }
        if (!focusInTextField() && m_controller->state().sidePanelOpen) {
            m_controller->closeSidePanel();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool PostMeetingPage::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the body area and the toolbar's title only; the event is passed
    // on either way.
    if (event->type() == QEvent::Resize) {
        if (watched == m_bodyArea)
            layoutBodyArea();
        else if (watched == m_toolbar->title())
            renderTitle();
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> PostMeetingPage::finishEditing()
{
    // Wraps doneEditing in a page coroutine so a click can spawn it.
    co_await m_controller->doneEditing();
}

QCoro::Task<void> PostMeetingPage::rename()
{
    const QPointer<PostMeetingPage> self(this);
    // Title and id are copied before the await, since the page may be gone when the dialog ends.
    QString title = m_controller->meetingTitle();
    const QString meetingId = m_controller->meetingId();
    // Named before the co_await: see src/platform/async/README.md.
    std::function<bool()> shown = [self] { return self && self->isShown(); };
    const bool renamed = co_await showMeetingRenameDialog(this, composeRenameMeetingSource(m_container),
                                                          std::move(title), meetingId, std::move(shown));
    // The note's heading follows the new title.
    if (renamed && self && self->isShown() && self->m_controller && self->m_controller->meetingId() == meetingId)
        co_await self->m_controller->reloadNote();
}

QCoro::Task<void> PostMeetingPage::storeHeldEdit()
{
    const QPointer<PostMeetingPage> self(this);
    const QPointer<TranscriptDrawerView> drawer = m_editableDrawer;
    if (!drawer)
        co_return;
    // A reload of the transcript started since the render took the line
    // away: the render that shows it again stores it.
    if (!drawer->canSaveOpenEdit()) {
        m_heldEditStored = false;
        co_return;
    }
    QString segmentId = *drawer->editingSegmentId();
    const bool saved = co_await drawer->saveEdit(std::move(segmentId));
    // The page is checked before anything else, and the result of a late save is dropped once the
    // page has gone or been left.
    if (!self || !isShown())
        co_return;
    // A refused save has shown its reason; the editor stays open with the text.
    if (saved)
        showSuccess(QStringLiteral("纪要已生成，转写修改已保存"));
    // Renders either way: a stored edit lets the drawer make way for the note, a refused one keeps
    // it.
    render();
}

bool PostMeetingPage::isShown() const
{
    // False once teardown starts or a leave has been confirmed.
    return !m_tearingDown && !m_left;
}

int PostMeetingPage::windowWidth() const
{
    return window()->width();
}

void PostMeetingPage::showSuccess(const QString& message)
{
    AppSnackBar::success(this, message);
}

void PostMeetingPage::showError(const QString& message)
{
    AppSnackBar::error(this, message);
}

void PostMeetingPage::showInfo(const QString& message)
{
    AppSnackBar::show(this, message, AppSnackBarType::info);
}

QCoro::Task<std::optional<bool>> PostMeetingPage::confirm(PostMeetingConfirmRequest request)
{
    // Maps the controller's request field by field onto the dialog options.
    AppConfirmDialogOptions options;
    options.title = std::move(request.title);
    options.message = std::move(request.message);
    options.confirmLabel = std::move(request.confirmLabel);
    options.secondaryLabel = std::move(request.secondaryLabel);
    options.confirmKey = std::move(request.confirmKey);
    options.secondaryKey = std::move(request.secondaryKey);
    options.cancelKey = std::move(request.cancelKey);
    // Nothing of this page is touched after the await: it may have gone meanwhile.
    co_return co_await AppConfirmDialog::show(this, std::move(options));
}

QCoro::Task<std::optional<NoteFormat>> PostMeetingPage::chooseFormat()
{
    return showNoteFormatMenu(m_toolbar->exportButton());
}

QCoro::Task<std::optional<QString>> PostMeetingPage::chooseSavePath(QString title, QString suggestedName,
                                                                    QString extension)
{
    // m_savePathChooser, when set, replaces the save dialog; otherwise the real dialog opens over
    // this page.
    if (m_savePathChooser)
        return m_savePathChooser(std::move(title), std::move(suggestedName), std::move(extension));
    return chooseNoteSavePath(this, std::move(title), std::move(suggestedName), std::move(extension));
}

void PostMeetingPage::showShareDialog(const QString& url, const QString& password)
{
    const QPointer<PostMeetingPage> self(this);
    // The dialog may outlive the page, so each copy checks the page and its controller before
    // reporting which value was copied.
    ShareNoteDialog::open(this, url, password, [self](const QString& text, ShareNoteDialog::Copied what) {
        if (!self || !self->m_controller)
            return;
        self->m_controller->copyShareValue(text, what == ShareNoteDialog::Copied::password
                                                ? PostMeetingPageController::ShareValue::password
                                                : PostMeetingPageController::ShareValue::link);
    });
}

bool PostMeetingPage::setClipboardText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // Reads the clipboard back, so false also covers a clipboard that did not take the text.
    return clipboard->text() == text;
}

void PostMeetingPage::go(const QString& location)
{
    if (m_router)
        spawn(m_router->requestGo(location));
}

QCoro::Task<bool> PostMeetingPage::confirmLeaving()
{
    // Without a controller there is nothing to lose, so leaving is allowed.
    if (!m_controller)
        co_return true;
    const QPointer<PostMeetingPage> self(this);
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> asked = m_controller->confirmDirtyBeforeAction(QStringLiteral("离开"));
    // The controller asks, and says "离开" in its question, only when the note has unsaved edits; a
    // confirmed leave marks the page as left if it still exists.
    const bool leave = co_await std::move(asked);
    // The router lets the page go on a later turn; until then it is no longer on screen.
    if (leave && self)
        self->m_left = true;
    co_return leave;
}

} // namespace cf
