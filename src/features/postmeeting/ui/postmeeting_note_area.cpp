/*
 * Builds the body of a loaded meeting as one vertical column: the network gap banner, the generate
 * button, its error row, the centred guide with a second generate button, the note body (edit
 * actions over a stack holding the rendered note and the editor) and the error strip. The
 * constructor only builds widgets and turns button clicks into signals. render() is the one place
 * that sets texts, visibility and enabled states from a PostMeetingNoteAreaValues, so the owner
 * calls it after each state change. Both generate buttons emit the same generateClicked and share
 * one label, enabled state and busy flag.
 */
#include "features/postmeeting/ui/postmeeting_note_area.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/consent/cloud_features_check.h"
#include "features/postmeeting/ui/postmeeting_note_editor.h"
#include "features/postmeeting/ui/postmeeting_page_parts.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_markdown_body.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

PostMeetingNoteArea::PostMeetingNoteArea(QWidget* parent)
    : QWidget(parent)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    // Starts shown with empty text; the first render() hides it unless the values carry a gap
    // text.
    m_gapBanner = new QFrame(this);
    m_gapBanner->setObjectName(QStringLiteral("postmeeting-network-gap-hint"));
    // The selector names the frame's object name, so the background and border apply to the frame
    // alone and not to the icon and label inside it.
    m_gapBanner->setStyleSheet(
        QStringLiteral("#postmeeting-network-gap-hint { background: %1; border: 1px solid %2; "
                       "border-radius: 8px; }")
            .arg(tokens.warningContainer.name(QColor::HexArgb), tokens.warningBorder.name(QColor::HexArgb)));
    auto* gapRow = new QHBoxLayout(m_gapBanner);
    gapRow->setContentsMargins(12, 8, 12, 8);
    auto* gapIcon = new QLabel(m_gapBanner);
    gapIcon->setPixmap(appSvgIconPixmap(AppSvgIcon::error, 18, tokens.warning, devicePixelRatioF()));
    gapRow->addWidget(gapIcon);
    m_gapText =
        makePlainLabel(QString(), m_gapBanner, {.pixelSize = 13, .color = tokens.warningText, .wordWrap = true});
    gapRow->addWidget(m_gapText, 1);
    column->addWidget(m_gapBanner);

    m_generate = toolButton(QStringLiteral("生成智能纪要"), QStringLiteral("postmeeting-generate"), AppSvgIcon::sparkle,
                            AppButtonVariant::filled, this);
    // Its busy state is set from values.generating on every render, in step with the guide's
    // button.
    m_generateBusy = new ButtonBusyIcon(m_generate);
    connect(m_generate, &QPushButton::clicked, this, &PostMeetingNoteArea::generateClicked);
    column->addWidget(m_generate);
    // Why a generation could not start, under whichever button offered it,
    // with the way to the cloud-features switch when that is why.
    m_generateErrorRow = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_generateErrorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(8);
    m_generateError = makePlainLabel(QString(), m_generateErrorRow,
                                     {.pixelSize = 13, .color = AppColorScheme::of().error, .wordWrap = true});
    m_generateError->setObjectName(QStringLiteral("postmeeting-generate-error"));
    errorRow->addWidget(m_generateError, 1);
    m_generateSettings = new QPushButton(kCloudFeaturesSettingsLabel, m_generateErrorRow);
    m_generateSettings->setObjectName(QStringLiteral("postmeeting-generate-settings"));
    m_generateSettings->setAutoDefault(false);
    setButtonVariant(m_generateSettings, AppButtonVariant::text);
    connect(m_generateSettings, &QPushButton::clicked, this, &PostMeetingNoteArea::cloudSettingsClicked);
    errorRow->addWidget(m_generateSettings, 0, Qt::AlignVCenter);
    // Hidden until render() sets generateErrorShown; insertTranscript also uses its position to
    // place the transcript right after it.
    m_generateErrorRow->hide();
    column->addWidget(m_generateErrorRow);

    // The guide's own generate button, given no parent here because makeCentredColumn below places
    // it; its click goes to the same generateClicked as the top button, so the page cannot tell
    // the two apart.
    m_generateEmpty = toolButton(QStringLiteral("生成智能纪要"), QStringLiteral("postmeeting-generate-empty"),
                                 AppSvgIcon::sparkle, AppButtonVariant::filled, nullptr);
    m_generateEmpty->setFixedSize(220, 40);
    m_generateEmptyBusy = new ButtonBusyIcon(m_generateEmpty);
    connect(m_generateEmpty, &QPushButton::clicked, this, &PostMeetingNoteArea::generateClicked);
    auto* sparkle = new QLabel;
    sparkle->setPixmap(appSvgIconPixmap(AppSvgIcon::sparkle, 48, AppColorScheme::of().primary, devicePixelRatioF()));
    // This default text stays until the page calls setGuideCounts.
    m_guideCounts = makePlainLabel(QStringLiteral("本场会议的转写内容已就绪"), nullptr,
                                   {.pixelSize = 13, .color = tokens.textSecondary});
    m_guideCounts->setObjectName(QStringLiteral("postmeeting-guide-counts"));
    auto* viewTranscript = new QPushButton(QStringLiteral("直接查看转写原文"));
    viewTranscript->setObjectName(QStringLiteral("postmeeting-view-transcript"));
    viewTranscript->setAutoDefault(false);
    setButtonVariant(viewTranscript, AppButtonVariant::text);
    connect(viewTranscript, &QPushButton::clicked, this, &PostMeetingNoteArea::viewTranscriptClicked);
    m_guide = makeCentredColumn(
        this, {sparkle, makePlainLabel(QStringLiteral("转写已完成"), nullptr, {.pixelSize = 16, .semiBold = true}),
               m_guideCounts, m_generateEmpty, viewTranscript});
    m_guide->setObjectName(QStringLiteral("postmeeting-empty-guide"));
    // The guide, the note body and an inserted transcript each take stretch 1, so whichever of
    // them are visible share the free height; hidden ones take none.
    column->addWidget(m_guide, 1);

    m_noteBody = new QWidget(this);
    auto* body = new QVBoxLayout(m_noteBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    auto* actions = new QHBoxLayout;
    // The leading stretch pushes the edit actions to the right edge.
    actions->addStretch(1);
    m_edit = toolButton(QStringLiteral("编辑"), QStringLiteral("postmeeting-edit"), AppSvgIcon::edit,
                        AppButtonVariant::text, m_noteBody);
    connect(m_edit, &QPushButton::clicked, this, &PostMeetingNoteArea::editClicked);
    actions->addWidget(m_edit);
    m_editCancel = toolButton(QStringLiteral("取消"), QStringLiteral("postmeeting-edit-cancel"), AppSvgIcon::close,
                              AppButtonVariant::text, m_noteBody);
    connect(m_editCancel, &QPushButton::clicked, this, &PostMeetingNoteArea::cancelClicked);
    actions->addWidget(m_editCancel);
    m_editDone = toolButton(QStringLiteral("完成编辑"), QStringLiteral("postmeeting-edit-done"), AppSvgIcon::check,
                            AppButtonVariant::filled, m_noteBody);
    m_editDoneBusy = new ButtonBusyIcon(m_editDone);
    connect(m_editDone, &QPushButton::clicked, this, &PostMeetingNoteArea::doneClicked);
    actions->addWidget(m_editDone);
    body->addLayout(actions);

    // The order of the two stack pages does not matter: render() picks the current one by pointer.
    m_noteStack = new QStackedWidget(m_noteBody);
    m_viewScroll = new QScrollArea(m_noteStack);
    m_viewScroll->setObjectName(QStringLiteral("postmeeting-content"));
    m_viewScroll->setWidgetResizable(true);
    m_viewScroll->setFrameShape(QFrame::NoFrame);
    setScrollBarStyle(m_viewScroll);
    // No parent is given: setWidget on the scroll area takes ownership of the rendered note.
    m_markdown = new AppMarkdownBody();
    m_markdown->setObjectName(QStringLiteral("postmeeting-note-markdown"));
    m_viewScroll->setWidget(m_markdown);
    m_noteStack->addWidget(m_viewScroll);
    m_editor = new PostMeetingNoteEditor(m_noteStack);
    m_noteStack->addWidget(m_editor);
    body->addWidget(m_noteStack, 1);
    column->addWidget(m_noteBody, 1);

    // Like the banner, it starts visible with empty text until the first render() decides.
    m_errorStrip = makePlainLabel(QString(), this, {.pixelSize = 13, .color = tokens.dangerText, .wordWrap = true});
    m_errorStrip->setObjectName(QStringLiteral("postmeeting-error"));
    m_errorStrip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 8px 12px; }")
                                    .arg(withOpacity(tokens.dangerText, 0.1).name(QColor::HexArgb)));
    column->addWidget(m_errorStrip);
}

// The same errorMessage feeds both the generate error label and the error strip, and
// generateErrorShown decides which one is visible, so a message appears at most once; for example
// errorMessage "x" with generateErrorShown true shows the row under the generate button and hides
// the strip, with it false the strip shows "x".
void PostMeetingNoteArea::render(const PostMeetingNoteAreaValues& values)
{
    m_gapBanner->setVisible(values.networkGapText.has_value());
    if (values.networkGapText)
        m_gapText->setText(*values.networkGapText);

    const QString generateText = values.generating ? QStringLiteral("生成中...") : QStringLiteral("生成智能纪要");
    // Which of the two buttons the user sees depends on showsGenerate and showsGuide; both are
    // kept alike so switching between them shows no stale label.
    for (QPushButton* generate : {m_generate, m_generateEmpty}) {
        generate->setText(generateText);
        generate->setEnabled(!values.generateDisabled);
    }
    m_generateBusy->setBusy(values.generating);
    m_generateEmptyBusy->setBusy(values.generating);
    m_generate->setVisible(values.showsGenerate);
    m_guide->setVisible(values.showsGuide);
    m_noteBody->setVisible(values.showsBody);
    m_generateError->setText(values.errorMessage.value_or(QString()));
    m_generateErrorRow->setVisible(values.generateErrorShown);
    m_generateSettings->setVisible(values.generateOffersSettings);

    // Edit mode swaps "编辑" for "取消" and "完成编辑"; while busy those two are disabled and the editor
    // turns read-only, so no change lands during a save.
    m_edit->setVisible(!values.editing);
    m_editCancel->setVisible(values.editing);
    m_editDone->setVisible(values.editing);
    m_editCancel->setEnabled(!values.busy);
    m_editDone->setEnabled(!values.busy);
    // The spinner on "完成编辑" turns only while both busy and editing; busy with editing false leaves
    // it off, since the button is hidden then.
    m_editDoneBusy->setBusy(values.busy && values.editing);
    m_editor->setReadOnly(values.busy);
    // The cast gives both branches of the conditional one pointer type.
    m_noteStack->setCurrentWidget(values.editing ? static_cast<QWidget*>(m_editor) : m_viewScroll);
    if (values.editing) {
        // Every keystroke changes the note; the hidden rendered view of a
        // long note is rendered again only when it is shown.
        m_editor->relayout();
    } else {
        // Compared first so a render that brings the same note does not hand the rendered view its
        // text again.
        if (m_markdown->data() != values.content)
            m_markdown->setData(values.content);
        // Never under the user's hands: while editing the editor keeps its text.
        if (m_editor->text() != values.content)
            m_editor->setText(values.content);
    }

    // Its text is set even when hidden, so it already holds the message when a later render shows
    // it.
    m_errorStrip->setVisible(values.errorMessage.has_value() && !values.generateErrorShown);
    m_errorStrip->setText(values.errorMessage.value_or(QString()));
}

// Replaces the guide's text whole; the page calls this on each render that shows the guide and
// when the transcript or speakers change.
void PostMeetingNoteArea::setGuideCounts(const QString& text)
{
    m_guideCounts->setText(text);
}

// The transcript goes right after the generate error row, so it sits below the generate button and
// its error and above the guide; stretch 1 gives it the free height. layout() is the QVBoxLayout
// made in the constructor, which is why the static_cast holds.
void PostMeetingNoteArea::insertTranscript(QWidget* transcript)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_generateErrorRow) + 1, transcript, 1);
}

} // namespace cf
