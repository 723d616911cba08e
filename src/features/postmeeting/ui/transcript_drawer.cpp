/*
 * Shows one meeting's transcript as a stack of four pages (loading spinner, error with retry,
 * empty notice, content) and picks one on each render from the shared source's transcript state.
 * The content page holds, from top to bottom, a find-and-replace and undo row when editable, the
 * speaker labels, a bar of key-segment chips and the segment list. The source reports transcript,
 * edit and speaker changes through follow callbacks; user actions go to
 * TranscriptDrawerController, whose stateChanged drives onDrawerState. A segment being edited gets
 * an editor widget laid over its row, rebuilt after the rows reset, with its height passed back to
 * the list's delegate; marks asked for before the list can show them wait in m_pendingMark.
 */
#include "features/postmeeting/ui/transcript_drawer.h"

#include <memory>

#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/text_limits.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_match.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/postmeeting/ui/transcript_drawer_delegate.h"
#include "features/postmeeting/ui/transcript_drawer_list.h"
#include "features/speakers/logic/speaker_label_controller.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/speakers/ui/speaker_label_panel.h"
#include "features/transcript/logic/final_list_model.h"
#include "platform/async/spawn.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/transcript_pane_style.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_spinner.h"
#include "ui/widgets/app_text_editing_shortcuts.h"
#include "ui/widgets/plain_text_as_typed.h"
#include "ui/widgets/runes_length_formatter.h"

namespace cf {

namespace {

// The fixed height of the strip that holds the key-segment chips.
constexpr int kChipStripHeight = 30;
constexpr int kChipSpacing = 6;
// The editor is never shorter than this many lines, even when it holds an empty text.
constexpr int kEditorMinLines = 2;
constexpr qreal kScrollTargetFraction = 0.3;

// A 32 px auto-raise tool button with a 16 px icon in the secondary text colour; `parent` must not
// be null, since its device pixel ratio is read here.
QToolButton* iconButton(const QString& icon, const QString& toolTip, const QString& key, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setMinimumSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(transcriptPaneIcon(icon, 16, AppDesignTokens::of().textSecondary, parent->devicePixelRatioF())));
    return button;
}

} // namespace

// The controller is made from m_source and m_meetingId in the initializer list, so those two
// members must be declared ahead of m_controller.
TranscriptDrawerView::TranscriptDrawerView(std::shared_ptr<const TranscriptDrawerSource> source, QString meetingId,
                                           bool editable, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_meetingId(std::move(meetingId))
    , m_editable(editable)
    , m_controller(std::make_unique<TranscriptDrawerController>(m_source->services(), m_meetingId, editable, *this))
    , m_model(new TranscriptDrawerListModel(this))
{
    setObjectName(QStringLiteral("transcript-drawer"));
    setFocusPolicy(Qt::ClickFocus);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    // The stack holds the loading, error, empty and content pages in that order; render picks
    // between them.
    m_pages = new QStackedLayout(this);

    m_loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(m_loading);
    auto* spinner = new AppSpinner(m_loading);
    spinner->setObjectName(QStringLiteral("transcript-loading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(m_loading);

    m_errorPage = new QWidget(this);
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->addStretch();
    m_errorLabel = makePlainLabel({}, m_errorPage,
                                  PlainLabelStyle{appFont(AppTextStyle::body), 0, false, tokens.textPrimary,
                                                  Qt::AlignCenter, true});
    m_errorLabel->setObjectName(QStringLiteral("transcript-error"));
    errorLayout->addWidget(m_errorLabel);
    auto* retry = new QPushButton(QStringLiteral("重试"), m_errorPage);
    retry->setObjectName(QStringLiteral("transcript-retry"));
    // Retry only asks the source to reload; the page switches once followTranscript reports the
    // new state.
    connect(retry, &QPushButton::clicked, this, [this] { spawn(m_source->reload(m_meetingId)); });
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    m_pages->addWidget(m_errorPage);

    m_empty = makePlainLabel(QStringLiteral("本场会议无转写记录"), this,
                             PlainLabelStyle{appFont(AppTextStyle::body), 0, false, tokens.textSecondary,
                                             Qt::AlignCenter, false});
    m_empty->setObjectName(QStringLiteral("transcript-empty"));
    m_pages->addWidget(m_empty);

    m_content = buildContent();
    m_pages->addWidget(m_content);

    // The follow callbacks take this view as their context object.
    m_source->followTranscript(this, [this] { render(); });
    connect(m_controller.get(), &TranscriptDrawerController::stateChanged, this, [this] { onDrawerState(); });
    connect(m_controller.get(), &TranscriptDrawerController::editSettled, this, &TranscriptDrawerView::editSettled);
    m_source->followEdits(this, [this] { updateControls(); });
    m_source->followSpeakers(
        this, [this](const SpeakersViewState& next) { m_model->setSpeakerLabels(speakerLabelMap(next.speakers)); });
    // The labels and recording flag are seeded from the current state here, rather than waiting
    // for the first callback or state change.
    m_model->setSpeakerLabels(speakerLabelMap(m_source->speakers().speakers));
    m_model->setRecordingEnabled(m_controller->state().recordingEnabled);
    // The first render makes the shown page match the source's state at construction.
    render();
}

TranscriptDrawerView::~TranscriptDrawerView() = default;

QWidget* TranscriptDrawerView::buildContent()
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The edit row's members stay null on a read-only drawer, so the code that touches them
    // returns early while m_editable is false.
    if (m_editable)
        layout->addWidget(buildEditRow());

    m_speakers = new SpeakerLabelPanel(m_source->speakerLabels(m_meetingId), content);
    // In line with the chips below; the side panel has no padding of its own.
    m_speakers->setContentsMargins(12, 8, 12, 4);
    layout->addWidget(m_speakers);

    const AppDesignTokens& tokens = AppDesignTokens::of();
    m_keyBar = new QWidget(content);
    m_keyBar->setObjectName(QStringLiteral("postmeeting-key-segments-bar"));
    auto* keyLayout = new QVBoxLayout(m_keyBar);
    keyLayout->setContentsMargins(12, 8, 12, 8);
    keyLayout->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    auto* star = new QLabel(m_keyBar);
    star->setPixmap(transcriptPaneIcon(QStringLiteral("star"), 14, finalStarColor(true), devicePixelRatioF()));
    header->addWidget(star);
    m_keyCount = makePlainLabel({}, m_keyBar, PlainLabelStyle{appFont(13), 0, true, tokens.textSecondary, {}, false});
    m_keyCount->setObjectName(QStringLiteral("postmeeting-key-segments-count"));
    header->addWidget(m_keyCount);
    header->addStretch();
    keyLayout->addLayout(header);
    auto* strip = new QScrollArea(m_keyBar);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setFixedHeight(kChipStripHeight);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    m_chips = new QWidget(strip);
    auto* chipLayout = new QHBoxLayout(m_chips);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(kChipSpacing);
    // The trailing stretch stays the layout's last item; renderKeySegments puts chips before it,
    // which keeps them packed to the left.
    chipLayout->addStretch();
    strip->setWidget(m_chips);
    keyLayout->addWidget(strip);
    // Hidden until renderKeySegments has at least one chip to show.
    m_keyBar->hide();
    layout->addWidget(m_keyBar);

    layout->addWidget(makeDivider(QFrame::HLine, content, 1));
    m_list = new TranscriptDrawerList(m_model, m_editable, content);
    layout->addWidget(m_list, 1);
    // Starring and tapping start coroutines through spawn; nothing here waits for them, and their
    // results come back through the controller's state.
    connect(m_list, &TranscriptDrawerList::starClicked, this,
            [this](const QString& segmentId) { spawn(toggleKey(segmentId)); });
    connect(m_list, &TranscriptDrawerList::segmentTapped, this,
            [this](const QString& segmentId) { spawn(startEdit(segmentId)); });
    return content;
}

QWidget* TranscriptDrawerView::buildEditRow()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("transcript-edit-row"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 0);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    m_replaceToggle = new QPushButton(QStringLiteral("查找替换"), row);
    m_replaceToggle->setObjectName(QStringLiteral("transcript-replace-toggle"));
    m_replaceToggle->setFlat(true);
    m_replaceToggle->setFocusPolicy(Qt::NoFocus);
    m_replaceToggle->setIcon(QIcon(transcriptPaneIcon(QStringLiteral("find_replace"), 16,
                                                      AppDesignTokens::of().textSecondary, devicePixelRatioF())));
    // Opening the bar is asking to find: the find field takes the typing.
    connect(m_replaceToggle, &QPushButton::clicked, this, [this] {
        // Clicking hides an open bar. Otherwise, while no replace runs, it opens the bar with the
        // find field focused and any open edit cancelled; during a replace it only shows the bar.
        if (m_showReplaceBar)
            setReplaceBarShown(false);
        else if (m_editable && !m_controller->state().replacing)
            focusFindField();
        else
            setReplaceBarShown(true);
    });
    top->addWidget(m_replaceToggle);
    top->addStretch();
    m_undo = iconButton(QStringLiteral("undo"), QStringLiteral("无可撤销操作"), QStringLiteral("transcript-undo"), row);
    connect(m_undo, &QToolButton::clicked, this, [this] { spawn(doUndo()); });
    top->addWidget(m_undo);
    layout->addLayout(top);

    m_replaceRow = new QWidget(row);
    auto* replace = new QHBoxLayout(m_replaceRow);
    replace->setContentsMargins(0, 0, 0, 4);
    m_findField = new QLineEdit(m_replaceRow);
    m_findField->setObjectName(QStringLiteral("transcript-find-field"));
    m_findField->setPlaceholderText(QStringLiteral("查找"));
    // Both fields are given a RunesLengthFormatter with the same kSegmentTextMaxRunes limit as a
    // segment's text.
    new RunesLengthFormatter(kSegmentTextMaxRunes, m_findField);
    setFormControlStyle(m_findField);
    replace->addWidget(m_findField, 1);
    m_replaceField = new QLineEdit(m_replaceRow);
    m_replaceField->setObjectName(QStringLiteral("transcript-replace-field"));
    m_replaceField->setPlaceholderText(QStringLiteral("替换为（可留空）"));
    new RunesLengthFormatter(kSegmentTextMaxRunes, m_replaceField);
    setFormControlStyle(m_replaceField);
    replace->addWidget(m_replaceField, 1);
    m_matchCount = makePlainLabel(QStringLiteral("0 处匹配"), m_replaceRow,
                                  PlainLabelStyle{appFont(AppTextStyle::secondary), 0, false,
                                                  AppDesignTokens::of().textSecondary, {}, false});
    m_matchCount->setObjectName(QStringLiteral("transcript-match-count"));
    replace->addWidget(m_matchCount);
    m_replaceAll = new QPushButton(QStringLiteral("全部替换"), m_replaceRow);
    m_replaceAll->setObjectName(QStringLiteral("transcript-replace-all"));
    m_replaceAll->setDefault(true);
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { spawn(doReplaceAll()); });
    replace->addWidget(m_replaceAll);
    m_replaceRow->hide();
    layout->addWidget(m_replaceRow);
    layout->addWidget(makeDivider(QFrame::HLine, row, 1));

    // Only the count and the button follow a keystroke; the list stays.
    connect(m_findField, &QLineEdit::textChanged, this, [this] { updateMatchCount(); });
    return row;
}

QList<TranscriptSegment> TranscriptDrawerView::currentSegments() const
{
    return m_source->transcript().segments;
}

void TranscriptDrawerView::render()
{
    // The state is read once into a copy, so every branch below sees the same snapshot.
    const PostMeetingTranscriptState state = m_source->transcript();
    // The order loading, then error, then empty decides which page wins; each of these returns
    // before the model is touched, so the list keeps its last content.
    if (state.loading) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (state.error) {
        m_errorLabel->setText(*state.error);
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    if (state.segments.isEmpty()) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    QSet<QString> starred;
    for (const KeySegment& key : state.keySegments)
        starred.insert(key.segmentId);
    // The editing id goes to the model together with the segments, so the editing row is laid out
    // for its editor.
    m_model->setContent(state.segments, state.gaps, starred, m_controller->state().editingSegmentId);
    m_model->flush();
    renderKeySegments(shownKeySegments(state.keySegments, state.segments));
    m_pages->setCurrentWidget(m_content);
    updateMatchCount();
    // The editor and the pending mark both need the rows in the list, so they come after the
    // flush.
    syncEditor();
    applyPendingMark();
}

void TranscriptDrawerView::renderKeySegments(const QList<KeySegment>& shown)
{
    // Skipped when both the chips and the bar's visibility already match, so a render that changes
    // no key segment leaves the chips alone; isVisibleTo ignores whether the content page itself
    // is shown.
    if (shown == m_shownKeys && m_keyBar->isVisibleTo(m_content) == !shown.isEmpty())
        return;
    m_shownKeys = shown;
    m_keyBar->setVisible(!shown.isEmpty());
    m_keyCount->setText(QStringLiteral("重点 %1").arg(shown.size()));
    auto* layout = static_cast<QHBoxLayout*>(m_chips->layout());
    // Every item but the last, the trailing stretch, is removed.
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* chip = item->widget())
            chip->deleteLater();
        delete item;
    }
    const AppColorScheme& colors = AppColorScheme::of();
    // A compact outlined chip, not a bare box.
    const QString chipSheet = QStringLiteral("QPushButton { padding: 2px 8px; border: 1px solid %1; border-radius: 8px;"
                                             " background: %2; color: %3; }"
                                             "QPushButton:hover { background: %4; }")
                                  .arg(colors.outlineVariant.name(), colors.surface.name(), colors.onSurface.name(),
                                       colors.surfaceContainerHighest.name());
    int place = 0;
    for (const KeySegment& key : shown) {
        auto* chip = new QPushButton(m_chips);
        chip->setObjectName(QStringLiteral("postmeeting-key-chip-") + key.segmentId);
        // A button's text is never rich text; the segment's text stays plain.
        chip->setText(keySegmentChipLabel(key).replace(QLatin1Char('&'), QStringLiteral("&&")));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(appFont(AppTextStyle::secondary));
        chip->setStyleSheet(chipSheet);
        const QString segmentId = key.segmentId;
        connect(chip, &QPushButton::clicked, this, [this, segmentId] { scrollToSegment(segmentId); });
        // Inserting at a growing index keeps the chips in the order of `shown`, all ahead of the
        // stretch.
        layout->insertWidget(place++, chip);
    }
}

void TranscriptDrawerView::updateMatchCount()
{
    if (!m_editable)
        return;
    // The count is kept in m_matches because updateControls reads it to enable the replace-all
    // button.
    m_matches = transcriptMatchCount(currentSegments(), m_findField->text());
    m_matchCount->setText(QStringLiteral("%1 处匹配").arg(m_matches));
    updateControls();
}

void TranscriptDrawerView::onDrawerState()
{
    m_model->setRecordingEnabled(m_controller->state().recordingEnabled);
    const std::optional<QString>& editing = m_controller->state().editingSegmentId;
    // A change of the editing segment drops the old editor and renders again, which lays out the
    // new editing row and builds its editor; other state changes only update the controls.
    if (editing != m_shownEditingId) {
        m_shownEditingId = editing;
        removeEditor();
        render();
    }
    updateControls();
}

void TranscriptDrawerView::updateControls()
{
    const TranscriptDrawerViewState& drawer = m_controller->state();
    const bool replacing = drawer.replacing;
    const bool switching = drawer.switching;
    if (m_editable) {
        const TranscriptEditState edits = m_source->edits();
        // The label holds the user's find and replacement texts: plain, never markup.
        m_undo->setToolTip(edits.records.isEmpty()
                               ? QStringLiteral("无可撤销操作")
                               : plainToolTipText(QStringLiteral("撤销：") + edits.records.last().label));
        m_undo->setEnabled(!edits.records.isEmpty() && !replacing && !switching);
        // Replace-all needs a find text with at least one match, and no replace or switch already
        // in progress.
        m_replaceAll->setEnabled(!m_findField->text().isEmpty() && m_matches != 0 && !replacing && !switching);
    }
    // The editor's buttons exist only once an editor has been built.
    if (m_editCancel)
        m_editCancel->setEnabled(!switching && !drawer.saving);
    if (m_editSave)
        m_editSave->setEnabled(!switching && !drawer.saving);
    m_list->setReplacing(replacing);
}

void TranscriptDrawerView::setReplaceBarShown(bool shown)
{
    m_showReplaceBar = shown;
    m_replaceRow->setVisible(shown);
}

void TranscriptDrawerView::focusFindField()
{
    // Nothing happens on a read-only drawer or while a replace runs.
    if (!m_editable || m_controller->state().replacing)
        return;
    // Any open segment edit is cancelled before the find field takes the typing.
    cancelEdit();
    if (!m_showReplaceBar)
        setReplaceBarShown(true);
    // After the row is laid out, and only if it is on screen by then.
    QTimer::singleShot(0, this, [this] {
        if (m_findField->isVisible())
            m_findField->setFocus(Qt::ShortcutFocusReason);
    });
    // Focus is set at once as well when the field is already visible, so typing right after the
    // shortcut lands in the field.
    if (m_findField->isVisible())
        m_findField->setFocus(Qt::ShortcutFocusReason);
}

// Returns whether it closed the bar, so that Escape is only consumed when it did something.
bool TranscriptDrawerView::closeReplaceBar()
{
    if (!m_editable || !m_showReplaceBar)
        return false;
    // Focus moves to the drawer before the fields are hidden, so Qt does not send it on to some
    // other widget.
    if (m_findField->hasFocus() || m_replaceField->hasFocus())
        setFocus(Qt::OtherFocusReason);
    setReplaceBarShown(false);
    return true;
}

void TranscriptDrawerView::handleUndoShortcut()
{
    // Leaves the shortcut to an editable text widget while isFocusInEditableText() is true, and
    // does nothing while a replace or switch runs.
    if (!m_editable || isFocusInEditableText() || m_controller->state().replacing || m_controller->state().switching)
        return;
    spawn(doUndo());
}

void TranscriptDrawerView::keyPressEvent(QKeyEvent* event)
{
    // The platform's standard Find and Undo key sequences are matched, not fixed keys.
    if (event->matches(QKeySequence::Find)) {
        focusFindField();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        handleUndoShortcut();
        event->accept();
        return;
    }
    // A plain Escape is consumed only when it closed the replace bar; otherwise it goes on to the
    // base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && closeReplaceBar()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TranscriptDrawerView::scrollToSegment(const QString& segmentId)
{
    const qsizetype row = m_model->rowOfSegment(segmentId);
    // An unknown segment gives a negative row; a hidden list has no geometry to scroll in.
    if (row < 0 || !m_list->isVisible())
        return;
    // The layout is forced first so the scroll bar's range reflects every row.
    m_list->layOutNow();
    // A maximum of 0 means all rows fit, so there is nothing to scroll.
    if (m_list->verticalScrollBar()->maximum() <= 0)
        return;
    // kScrollTargetFraction is the fraction handed to scrollToRowAt for placing the row.
    m_list->scrollToRowAt(static_cast<int>(row), kScrollTargetFraction);
}

void TranscriptDrawerView::markSegment(const QString& segmentId)
{
    // The mark is kept and tried at once; if the list cannot show it yet, it waits for the next
    // render or show.
    m_pendingMark = segmentId;
    applyPendingMark();
}

QString TranscriptDrawerView::markedSegmentId() const
{
    const QModelIndexList marked = m_list->selectionModel()->selectedIndexes();
    // Returns an empty string when nothing is marked.
    return marked.isEmpty() ? QString() : marked.first().data(TranscriptDrawerListModel::SegmentIdRole).toString();
}

void TranscriptDrawerView::applyPendingMark()
{
    if (m_pendingMark.isEmpty())
        return;
    const QModelIndex index = m_list->indexOfSegment(m_pendingMark);
    // The mark stays pending while its row is not in the model or the list is hidden.
    if (!index.isValid() || !m_list->isVisible())
        return;
    // The list takes no selection from the user; this one only shows the mark.
    m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    scrollToSegment(m_pendingMark);
    // Cleared only after the mark is applied, so it is tried once more on each later attempt until
    // it succeeds.
    m_pendingMark.clear();
}

void TranscriptDrawerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_pendingMark.isEmpty())
        return;
    // After the frame: the list has its height only once laid out.
    const QPointer<TranscriptDrawerView> self(this);
    // The QPointer guards against the view being gone by the time the deferred call runs.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->applyPendingMark();
    });
}

// This and the wrappers below hand each action to the controller and return its task, which
// callers pass to spawn.
QCoro::Task<void> TranscriptDrawerView::toggleKey(QString segmentId)
{
    return m_controller->toggleKey(std::move(segmentId));
}

QCoro::Task<void> TranscriptDrawerView::startEdit(QString segmentId)
{
    return m_controller->startEdit(std::move(segmentId));
}

void TranscriptDrawerView::cancelEdit()
{
    m_controller->cancelEdit();
}

QCoro::Task<bool> TranscriptDrawerView::saveEdit(QString segmentId)
{
    return m_controller->saveEdit(std::move(segmentId));
}

QCoro::Task<void> TranscriptDrawerView::doReplaceAll()
{
    // The find and replacement texts are read when the task is created.
    return m_controller->replaceAll(m_findField->text(), m_replaceField->text());
}

QCoro::Task<void> TranscriptDrawerView::doUndo()
{
    return m_controller->undo();
}

QCoro::Task<void> TranscriptDrawerView::addHotword(QString word)
{
    return m_controller->addHotword(std::move(word));
}

const std::optional<QString>& TranscriptDrawerView::editingSegmentId() const
{
    return m_controller->state().editingSegmentId;
}

bool TranscriptDrawerView::isReplacing() const
{
    return m_controller->state().replacing;
}

bool TranscriptDrawerView::isSwitching() const
{
    return m_controller->state().switching;
}

bool TranscriptDrawerView::isSaving() const
{
    return m_controller->state().saving;
}

bool TranscriptDrawerView::hasUnsavedEdit() const
{
    return m_controller->hasUnsavedEdit();
}

bool TranscriptDrawerView::canSaveOpenEdit() const
{
    return m_controller->canSaveOpenEdit();
}

void TranscriptDrawerView::showError(const QString& message)
{
    AppSnackBar::error(this, message);
}

void TranscriptDrawerView::showSuccess(const QString& message)
{
    AppSnackBar::success(this, message);
}

void TranscriptDrawerView::showReplaced(const QString& message, const std::optional<QString>& hotword)
{
    // The snack bar's actions can run after the drawer is gone; through the QPointer they then do
    // nothing.
    const QPointer<TranscriptDrawerView> self(this);
    AppSnackBarAction undo{QStringLiteral("撤销"), [self] {
                               if (self)
                                   spawn(self->doUndo());
                           }};
    std::optional<AppSnackBarAction> addHotword;
    if (hotword) {
        // The word is copied so the action keeps it beyond this call.
        const QString word = *hotword;
        addHotword = AppSnackBarAction{QStringLiteral("加入热词"), [self, word] {
                                           if (self)
                                               spawn(self->addHotword(word));
                                       }};
    }
    std::unique_ptr<AppSnackBar> bar =
        AppSnackBar::build(this, message, AppSnackBarType::success, std::move(undo), std::move(addHotword));
    // The bar is remembered so dismissReplaced hides only this bar, not a later notice.
    m_replaceBar = bar.get();
    // Without a host the bar is dropped when `bar` goes out of scope at the end of the call.
    if (AppSnackBarHost* host = AppSnackBarHost::of(this))
        host->showSnackBar(std::move(bar));
}

void TranscriptDrawerView::dismissReplaced()
{
    // Hides the bar only while it is still the one on screen.
    if (AppSnackBarHost* host = AppSnackBarHost::of(this); host && m_replaceBar
        && host->currentSnackBar() == m_replaceBar.data())
        host->hideCurrentSnackBar();
}

void TranscriptDrawerView::dismissNotice()
{
    // Hides whatever snack bar is current, whoever showed it.
    if (AppSnackBarHost* host = AppSnackBarHost::of(this))
        host->hideCurrentSnackBar();
}

QPlainTextEdit* TranscriptDrawerView::editField() const
{
    return m_editField;
}

void TranscriptDrawerView::syncEditor()
{
    const std::optional<QString>& editing = m_controller->state().editingSegmentId;
    const QModelIndex index = editing ? m_list->indexOfSegment(*editing) : QModelIndex();
    // No editing segment, or one whose row is not in the list, removes any editor.
    if (!index.isValid()) {
        removeEditor();
        return;
    }
    // The editor already sits on this row: nothing to rebuild.
    if (m_editor && m_list->indexWidget(index) == m_editor.data())
        return;
    removeEditor();
    // A reset of the rows takes the old editor with it; a new one keeps the
    // typed text.
    const QString segmentId = *editing;
    // Made without a parent; setIndexWidget hands it to the list, which then owns it.
    auto* editor = new QWidget;
    editor->setObjectName(QStringLiteral("transcript-editor"));
    auto* layout = new QVBoxLayout(editor);
    layout->setContentsMargins(TranscriptDrawerDelegate::kEditorPaddingX, TranscriptDrawerDelegate::editorTop(),
                               TranscriptDrawerDelegate::kEditorPaddingX, 0);
    layout->setSpacing(0);
    auto* field = new QPlainTextEdit(editor);
    field->setObjectName(QStringLiteral("transcript-edit-field-") + segmentId);
    // The field starts from the controller's edit text, so a rebuilt editor shows what was typed
    // before the rows reset.
    field->setPlainText(m_controller->editText());
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setTabChangesFocus(true);
    // The field, its viewport and the editor are all filtered, for Escape and for the double click
    // that opened the editor.
    field->installEventFilter(this);
    field->viewport()->installEventFilter(this);
    layout->addWidget(field);
    // The editor lies over the whole row, its time and speaker included: a
    // press anywhere on it keeps the keyboard in the field instead of
    // handing it to the list underneath.
    editor->setFocusPolicy(Qt::ClickFocus);
    editor->setFocusProxy(field);
    editor->installEventFilter(this);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 2);
    buttons->addStretch();
    auto* cancel = iconButton(QStringLiteral("close"), QStringLiteral("取消"),
                              QStringLiteral("transcript-edit-cancel-") + segmentId, editor);
    auto* save = iconButton(QStringLiteral("check"), QStringLiteral("保存"),
                            QStringLiteral("transcript-edit-save-") + segmentId, editor);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(cancel, &QToolButton::clicked, this, [this] { cancelEdit(); });
    connect(save, &QToolButton::clicked, this, [this, segmentId] { spawn(saveEdit(segmentId)); });
    connect(field, &QPlainTextEdit::textChanged, this, [this, field] {
        // The controller may already be gone if this fires while the view is being destroyed,
        // since members are destroyed before the QWidget base deletes its children.
        if (!m_controller)
            return;
        m_controller->setEditText(plainTextAsTyped(*field));
        updateEditorHeight();
    });

    m_editor = editor;
    m_editField = field;
    m_editFieldViewport = field->viewport();
    // The next double click or release on the editor is treated as the rest of the click that
    // opened it.
    m_openingClick = true;
    m_editCancel = cancel;
    m_editSave = save;
    m_editorIndex = index;
    m_list->setIndexWidget(index, editor);
    updateEditorHeight();
    updateControls();
    // The caret goes after the text, and the field takes the keyboard.
    field->moveCursor(QTextCursor::End);
    field->setFocus(Qt::OtherFocusReason);
}

void TranscriptDrawerView::removeEditor()
{
    // Through the view, which deletes the widget and forgets it; a reset of
    // the rows has done both already.
    if (m_editor && m_editorIndex.isValid() && m_list->indexWidget(m_editorIndex) == m_editor.data())
        m_list->setIndexWidget(m_editorIndex, nullptr);
    // The pointers are cleared either way, so the next syncEditor builds a fresh editor.
    m_editor = nullptr;
    m_editorIndex = QPersistentModelIndex();
}

void TranscriptDrawerView::updateEditorHeight()
{
    const std::optional<QString>& editing = m_controller->state().editingSegmentId;
    if (!m_editField || !editing)
        return;
    const QFontMetrics metrics(m_editField->font());
    QTextDocument* document = m_editField->document();
    // Before the field is laid out its viewport width can be 0 or 1, so the list's viewport less
    // 40 px serves as the text width instead.
    document->setTextWidth(m_editField->viewport()->width() > 1 ? m_editField->viewport()->width()
                                                               : m_list->viewport()->width() - 40);
    // For example, with a line spacing of 20 px and a one-line text 25 px high, the content height
    // is max(25, 2 × 20) = 40 px.
    const int contentHeight = qMax(qCeil(document->size().height()), kEditorMinLines * metrics.lineSpacing());
    // Adding a 1 px frame and a 4 px document margin on both sides makes that 40 + 2 + 8 = 50 px.
    const int height = contentHeight + 2 * m_editField->frameWidth() + 2 * qCeil(document->documentMargin());
    // An unchanged height returns here, so typing within a line does not relayout the list.
    if (height == m_editField->height() && m_editField->minimumHeight() == height)
        return;
    m_editField->setFixedHeight(height);
    // The delegate is told the new height so the row's size matches the editor laid over it.
    m_list->delegate()->setEditorHeight(height);
    const qsizetype row = m_model->rowOfSegment(*editing);
    if (row >= 0) {
        // Putting the row back unchanged and flushing makes the list ask for that row's size
        // again.
        m_model->replaceAt(row, m_model->at(row));
        m_model->flush();
    }
}

bool TranscriptDrawerView::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the field's own destruction sends it events while it
    // is no longer a QPlainTextEdit, and reading the pointer casts to one.
    if (event->type() == QEvent::KeyPress && watched == m_editField.data()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Escape cancels the edit unless a switch or save is in progress, and it is consumed
            // either way, so it never reaches the drawer or the list.
            if (!m_controller->state().switching && !m_controller->state().saving)
                cancelEdit();
            return true;
        }
    }
    if (m_openingClick && (watched == m_editor.data() || watched == m_editFieldViewport.data())) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The second click of the double click that opened the editor
            // selects no word: the caret stays after the text.
            m_openingClick = false;
            if (m_editField) {
                m_editField->moveCursor(QTextCursor::End);
                m_editField->setFocus(Qt::MouseFocusReason);
            }
            // The double click is consumed, so the field does not select a word under it.
            return true;
        }
        // A click that ends on the editor is the user's own.
        if (event->type() == QEvent::MouseButtonRelease)
            m_openingClick = false;
    }
    // Every other event goes on to the watched object as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace cf
