/*
 * Builds the note editor: an edit/preview switch above a row holding the plain-text Markdown
 * source, a divider and a scrolling rendered preview. relayout() decides which of these are
 * visible from the current width and m_showPreview; the tab buttons, resizeEvent and the note area
 * all call it. Typing emits textEdited unless setText is running, and starts a 200 ms single-shot
 * timer that renders the preview. setText fills the editor without a textEdited, cancels that
 * timer and renders the preview at once.
 */
#include "features/postmeeting/ui/postmeeting_note_editor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "features/postmeeting/logic/postmeeting_layout.h"
#include "features/postmeeting/ui/postmeeting_page_parts.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_markdown_body.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

PostMeetingNoteEditor::PostMeetingNoteEditor(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_tab = segmentSwitch(QStringLiteral("postmeeting-editor-tab"), QStringLiteral("编辑"), QStringLiteral("预览"),
                          &m_tabEdit, &m_tabPreview, this);
    m_tabEdit->setProperty("value", QStringLiteral("edit"));
    m_tabPreview->setProperty("value", QStringLiteral("preview"));
    m_tabEdit->setChecked(true);
    // Switching tabs only sets m_showPreview and the visibility; the preview tab renders first so
    // it never shows text up to 200 ms old.
    connect(m_tabEdit, &QPushButton::clicked, this, [this] {
        m_showPreview = false;
        relayout();
    });
    connect(m_tabPreview, &QPushButton::clicked, this, [this] {
        m_showPreview = true;
        renderPreview();
        relayout();
    });
    column->addWidget(m_tab, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("postmeeting-content"));
    m_editor->setPlaceholderText(QStringLiteral("编辑纪要内容"));
    setFormControlStyle(m_editor);
    row->addWidget(m_editor, 1);
    m_divider = makeDivider(QFrame::VLine, this);
    m_divider->setFixedWidth(17);
    row->addWidget(m_divider);

    m_preview = new QScrollArea(this);
    m_preview->setObjectName(QStringLiteral("postmeeting-preview"));
    m_preview->setWidgetResizable(true);
    m_preview->setStyleSheet(QStringLiteral("#postmeeting-preview { border: 1px solid %1; border-radius: 8px; }")
                                 .arg(AppColorScheme::of().outlineVariant.name()));
    setScrollBarStyle(m_preview);
    // No parent is given: setWidget on the scroll area takes ownership of the preview content.
    auto* previewContent = new QWidget;
    auto* previewColumn = new QVBoxLayout(previewContent);
    m_previewHint = makePlainLabel(QStringLiteral("预览区"), previewContent,
                                   {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary});
    m_previewHint->setObjectName(QStringLiteral("postmeeting-preview-hint"));
    previewColumn->addWidget(m_previewHint);
    m_previewBody = new AppMarkdownBody();
    m_previewBody->setObjectName(QStringLiteral("postmeeting-preview-markdown"));
    previewColumn->addWidget(m_previewBody);
    // The stretch keeps the hint and the rendered body at the top of a tall preview.
    previewColumn->addStretch(1);
    m_preview->setWidget(previewContent);
    row->addWidget(m_preview, 1);
    column->addLayout(row, 1);

    // A long note is parsed again at most this often while the user types.
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(200);
    connect(m_previewTimer, &QTimer::timeout, this, &PostMeetingNoteEditor::renderPreview);
    // The timer is started only when idle and never restarted, so it throttles rather than waits
    // for a pause: with typing from 0 ms on, the preview renders at 200 ms, 400 ms and so on while
    // the keys keep coming.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // setText raises m_settingText around setPlainText, so its own textChanged is not reported
        // as a user edit.
        if (!m_settingText)
            emit textEdited(m_editor->toPlainText());
        if (!m_previewTimer->isActive())
            m_previewTimer->start();
    });
}

QString PostMeetingNoteEditor::text() const
{
    return m_editor->toPlainText();
}

void PostMeetingNoteEditor::setText(const QString& text)
{
    // setPlainText emits textChanged before it returns, which is why the flag brackets the call.
    m_settingText = true;
    m_editor->setPlainText(text);
    m_editor->moveCursor(QTextCursor::End);
    m_settingText = false;
    // The textChanged from setPlainText has just started the timer; it is stopped because the
    // preview is rendered right below.
    m_previewTimer->stop();
    renderPreview();
}

void PostMeetingNoteEditor::setReadOnly(bool readOnly)
{
    m_editor->setReadOnly(readOnly);
}

void PostMeetingNoteEditor::relayout()
{
    // When side by side the tab is hidden and both panes show whatever m_showPreview says; the
    // flag is kept for when the area narrows again.
    const bool sideBySide = noteEditorPreviewSideBySide(width());
    m_tab->setVisible(!sideBySide);
    m_tabEdit->setChecked(!m_showPreview);
    m_tabPreview->setChecked(m_showPreview);
    m_editor->setVisible(sideBySide || !m_showPreview);
    m_divider->setVisible(sideBySide);
    m_preview->setVisible(sideBySide || m_showPreview);
}

void PostMeetingNoteEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize across the width that noteEditorPreviewSideBySide tests switches between the two
    // modes at once.
    relayout();
}

void PostMeetingNoteEditor::renderPreview()
{
    const QString text = m_editor->toPlainText();
    // Text of only whitespace counts as empty: the "预览区" hint shows and the rendered body keeps
    // its old data, hidden; otherwise data is compared first so unchanged text is not set again.
    const bool empty = text.trimmed().isEmpty();
    m_previewHint->setVisible(empty);
    m_previewBody->setVisible(!empty);
    if (!empty && m_previewBody->data() != text)
        m_previewBody->setData(text);
}

} // namespace cf
