#include "features/postmeeting/ui/postmeeting_page.h"

#include <utility>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "features/postmeeting/logic/meetings_list_controller.h"
#include "features/postmeeting/logic/postmeeting_page_state.h"
#include "features/postmeeting/ui/meeting_rename_dialog.h"
#include "features/postmeeting/ui/note_format_menu.h"
#include "features/postmeeting/ui/share_note_dialog.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_markdown_body.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

QPushButton* toolButton(const QString& text, const QString& key, AppSvgIcon icon, AppButtonVariant variant,
                        QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    setButtonVariant(button, variant);
    const QColor colour = variant == AppButtonVariant::filled ? QColor(Qt::white) : AppDesignTokens::of().textPrimary;
    button->setIcon(appSvgIconSet(icon, 18, colour, parent ? parent->devicePixelRatioF() : 1.0));
    return button;
}

QWidget* centred(QWidget* parent, const std::initializer_list<QWidget*>& children)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    for (QWidget* child : children) {
        child->setParent(box);
        column->addWidget(child, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return box;
}

} // namespace

PostMeetingPage::PostMeetingPage(ProviderContainer& container, Router* router, QString meetingId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("page-postmeeting"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());

    m_body = new QStackedWidget(this);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    m_importing = centred(m_body, {makePlainLabel(QStringLiteral("音视频转写处理中..."), nullptr, {.pixelSize = 15}),
                                   makePlainLabel(QStringLiteral("转写完成后自动显示纪要"), nullptr,
                                                  {.pixelSize = 13, .color = tokens.textSecondary})});
    m_importing->setObjectName(QStringLiteral("postmeeting-importing"));
    m_loading = centred(m_body, {makePlainLabel(QStringLiteral("加载中..."), nullptr,
                                                {.pixelSize = 14, .color = tokens.textSecondary})});
    m_loading->setObjectName(QStringLiteral("postmeeting-loading"));
    m_loadErrorMessage = makePlainLabel(QString(), nullptr, {.pixelSize = 14, .alignment = Qt::AlignCenter,
                                                             .wordWrap = true});
    m_loadErrorMessage->setObjectName(QStringLiteral("postmeeting-load-error"));
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("postmeeting-retry"));
    setButtonVariant(retry, AppButtonVariant::outlined);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_state)
            spawn(m_state->loadPage());
    });
    m_loadError = centred(m_body, {m_loadErrorMessage, retry});
    m_noteArea = buildNoteArea();
    for (QWidget* phase : {m_importing, m_loading, m_loadError, m_noteArea})
        m_body->addWidget(phase);
    column->addWidget(m_body, 1);

    m_body->setCurrentWidget(m_loading);
    m_export->setEnabled(false);
    m_share->setEnabled(false);
    m_rename->setVisible(false);
    // The state reaches the core as soon as it exists, so it is made once the
    // page is on screen, not while the router builds it.
    QTimer::singleShot(0, this, [this, meetingId = std::move(meetingId)] {
        m_state = std::make_unique<PostMeetingPageState>(m_container, meetingId, *this);
        connect(m_state.get(), &PostMeetingPageState::stateChanged, this, &PostMeetingPage::render);
        render();
        m_state->enter();
        // The toolbar's title and rename follow the shared list; a page
        // opened before any list was loaded fetches it once.
        const std::shared_ptr<MeetingsListController> list = m_container.controller(meetingsListProvider);
        if (!MeetingsListController::holdsData(list->state()))
            spawn(list->loadSilent());
    });
}

PostMeetingPage::~PostMeetingPage()
{
    m_tearingDown = true;
    // The state holds this page as its host: it goes first.
    m_state.reset();
}

QWidget* PostMeetingPage::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("postmeeting-toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 16, 8);
    row->setSpacing(8);
    auto* back = toolButton(QString(), QStringLiteral("postmeeting-meetings"), AppSvgIcon::chevronLeft,
                            AppButtonVariant::text, bar);
    back->setToolTip(QStringLiteral("会议记录"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->goToMeetings();
    });
    row->addWidget(back);
    m_title = makePlainLabel(QStringLiteral("会议纪要"), bar, {.pixelSize = 16, .semiBold = true});
    m_title->setObjectName(QStringLiteral("postmeeting-title"));
    row->addWidget(m_title, 1);
    m_rename = toolButton(QString(), QStringLiteral("postmeeting-rename"), AppSvgIcon::edit, AppButtonVariant::text, bar);
    m_rename->setToolTip(QStringLiteral("重命名"));
    connect(m_rename, &QPushButton::clicked, this, [this] { spawn(rename()); });
    row->addWidget(m_rename);
    row->addStretch(1);
    m_export = toolButton(QStringLiteral("导出"), QStringLiteral("postmeeting-export"), AppSvgIcon::download,
                          AppButtonVariant::text, bar);
    connect(m_export, &QPushButton::clicked, this, [this] { spawn(m_state->exportNote()); });
    row->addWidget(m_export);
    m_share = toolButton(QStringLiteral("分享"), QStringLiteral("postmeeting-share"), AppSvgIcon::share,
                         AppButtonVariant::text, bar);
    connect(m_share, &QPushButton::clicked, this, [this] { spawn(m_state->shareNoteLink()); });
    row->addWidget(m_share);
    auto* newMeeting = new QPushButton(QStringLiteral("新会议 →"), bar);
    newMeeting->setObjectName(QStringLiteral("postmeeting-new-meeting"));
    setButtonVariant(newMeeting, AppButtonVariant::text);
    connect(newMeeting, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->goToNewMeeting();
    });
    row->addWidget(newMeeting);
    return bar;
}

QWidget* PostMeetingPage::buildNoteArea()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* area = new QWidget(m_body);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    m_generate = toolButton(QStringLiteral("生成智能纪要"), QStringLiteral("postmeeting-generate"), AppSvgIcon::sparkle,
                            AppButtonVariant::filled, area);
    connect(m_generate, &QPushButton::clicked, this, [this] { spawn(m_state->generateNote()); });
    column->addWidget(m_generate);

    m_generateEmpty = toolButton(QStringLiteral("生成智能纪要"), QStringLiteral("postmeeting-generate-empty"),
                                 AppSvgIcon::sparkle, AppButtonVariant::filled, nullptr);
    m_generateEmpty->setFixedSize(220, 40);
    connect(m_generateEmpty, &QPushButton::clicked, this, [this] { spawn(m_state->generateNote()); });
    m_guide = centred(area, {makePlainLabel(QStringLiteral("转写已完成"), nullptr, {.pixelSize = 16, .semiBold = true}),
                             makePlainLabel(QStringLiteral("本场会议的转写内容已就绪"), nullptr,
                                            {.pixelSize = 13, .color = tokens.textSecondary}),
                             m_generateEmpty});
    column->addWidget(m_guide, 1);

    m_noteBody = new QWidget(area);
    auto* body = new QVBoxLayout(m_noteBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_edit = toolButton(QStringLiteral("编辑"), QStringLiteral("postmeeting-edit"), AppSvgIcon::edit,
                        AppButtonVariant::text, m_noteBody);
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_editor->toPlainText() != m_state->note().content)
            setEditorText(m_state->note().content);
        m_state->enterEdit();
    });
    actions->addWidget(m_edit);
    m_editCancel = toolButton(QStringLiteral("取消"), QStringLiteral("postmeeting-edit-cancel"), AppSvgIcon::close,
                              AppButtonVariant::text, m_noteBody);
    connect(m_editCancel, &QPushButton::clicked, this, [this] {
        if (m_state->view().busy)
            return;
        setEditorText(m_state->discard());
    });
    actions->addWidget(m_editCancel);
    m_editDone = toolButton(QStringLiteral("完成编辑"), QStringLiteral("postmeeting-edit-done"), AppSvgIcon::check,
                            AppButtonVariant::filled, m_noteBody);
    connect(m_editDone, &QPushButton::clicked, this, [this] { spawn(finishEditing()); });
    actions->addWidget(m_editDone);
    body->addLayout(actions);

    m_noteStack = new QStackedWidget(m_noteBody);
    m_viewScroll = new QScrollArea(m_noteStack);
    m_viewScroll->setObjectName(QStringLiteral("postmeeting-content"));
    m_viewScroll->setWidgetResizable(true);
    m_viewScroll->setFrameShape(QFrame::NoFrame);
    setScrollBarStyle(m_viewScroll);
    m_markdown = new AppMarkdownBody();
    m_viewScroll->setWidget(m_markdown);
    m_noteStack->addWidget(m_viewScroll);
    m_editor = new QPlainTextEdit(m_noteStack);
    m_editor->setObjectName(QStringLiteral("postmeeting-content"));
    m_editor->setPlaceholderText(QStringLiteral("编辑纪要内容"));
    setFormControlStyle(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingEditor)
            m_state->editText(m_editor->toPlainText());
    });
    m_noteStack->addWidget(m_editor);
    body->addWidget(m_noteStack, 1);
    column->addWidget(m_noteBody, 1);

    m_errorStrip = makePlainLabel(QString(), area, {.pixelSize = 13, .color = tokens.dangerText, .wordWrap = true});
    m_errorStrip->setObjectName(QStringLiteral("postmeeting-error"));
    m_errorStrip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 8px 12px; }")
                                    .arg(withOpacity(tokens.dangerText, 0.1).name(QColor::HexArgb)));
    column->addWidget(m_errorStrip);
    return area;
}

void PostMeetingPage::setEditorText(const QString& text)
{
    m_settingEditor = true;
    m_editor->setPlainText(text);
    m_editor->moveCursor(QTextCursor::End);
    m_settingEditor = false;
}

void PostMeetingPage::render()
{
    if (m_tearingDown || !m_state)
        return;
    const PostMeetingPageView& page = m_state->view();
    const PostMeetingViewState& note = m_state->note();
    const bool actionsDisabled = m_state->actionsDisabled();

    const std::optional<Meeting> meeting = m_state->meeting();
    m_title->setText(meeting ? m_state->meetingTitle() : QStringLiteral("会议纪要"));
    m_rename->setVisible(meeting.has_value() && !actionsDisabled);
    m_export->setEnabled(!actionsDisabled);
    m_share->setEnabled(!actionsDisabled);

    if (page.importing) {
        m_body->setCurrentWidget(m_importing);
        return;
    }
    if (!note.loaded) {
        if (page.busy) {
            m_body->setCurrentWidget(m_loading);
        } else {
            m_loadErrorMessage->setText(page.errorMessage.value_or(QStringLiteral("纪要加载失败")));
            m_body->setCurrentWidget(m_loadError);
        }
        return;
    }
    m_body->setCurrentWidget(m_noteArea);

    const bool hasText = !note.content.trimmed().isEmpty();
    const bool generateDisabled = page.generating || m_state->inRegenCooldown();
    const QString generateText = page.generating ? QStringLiteral("生成中...") : QStringLiteral("生成智能纪要");
    for (QPushButton* generate : {m_generate, m_generateEmpty}) {
        generate->setText(generateText);
        generate->setEnabled(!generateDisabled);
    }
    const bool showsBody = hasText || page.noteEditing;
    // Without a note the text is the transcript: shown, not edited, under the generate button.
    const bool transcriptOnly = !page.hasNote && hasText;
    m_generate->setVisible(transcriptOnly);
    m_guide->setVisible(!showsBody);
    m_noteBody->setVisible(showsBody);

    const bool editing = page.noteEditing && !transcriptOnly;
    m_edit->setVisible(!editing && !transcriptOnly);
    m_editCancel->setVisible(editing);
    m_editDone->setVisible(editing);
    m_editCancel->setEnabled(!page.busy);
    m_editDone->setEnabled(!page.busy);
    m_editor->setReadOnly(page.busy);
    m_noteStack->setCurrentWidget(editing ? static_cast<QWidget*>(m_editor) : m_viewScroll);
    if (m_markdown->data() != note.content)
        m_markdown->setData(note.content);
    // Never under the user's hands: while editing the editor keeps its text.
    if (!editing && m_editor->toPlainText() != note.content)
        setEditorText(note.content);

    m_errorStrip->setVisible(page.errorMessage.has_value());
    m_errorStrip->setText(page.errorMessage.value_or(QString()));
}

QCoro::Task<void> PostMeetingPage::finishEditing()
{
    co_await m_state->doneEditing();
}

QCoro::Task<void> PostMeetingPage::rename()
{
    const QPointer<PostMeetingPage> self(this);
    const QString title = m_state->meetingTitle();
    const QString meetingId = m_state->meetingId();
    co_await showMeetingRenameDialog(this, m_container, title, meetingId,
                                     [self] { return self && self->isShown(); });
}

bool PostMeetingPage::isShown() const
{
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
    return showNoteFormatMenu(m_export);
}

QCoro::Task<std::optional<QString>> PostMeetingPage::chooseSavePath(QString title, QString suggestedName,
                                                                    QString extension)
{
    if (m_savePathChooser)
        return m_savePathChooser(std::move(title), std::move(suggestedName), std::move(extension));
    return chooseNoteSavePath(this, std::move(title), std::move(suggestedName), std::move(extension));
}

void PostMeetingPage::showShareDialog(const QString& url, const QString& password)
{
    const QPointer<PostMeetingPage> self(this);
    ShareNoteDialog::open(this, url, password, [self](const QString& text, ShareNoteDialog::Copied what) {
        if (!self || !self->m_state)
            return;
        self->m_state->copyShareValue(text, what == ShareNoteDialog::Copied::password
                                                ? PostMeetingPageState::ShareValue::password
                                                : PostMeetingPageState::ShareValue::link);
    });
}

bool PostMeetingPage::setClipboardText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

void PostMeetingPage::go(const QString& location)
{
    if (!m_router)
        return;
    // The router lets the page go on a later turn; until then it is no longer on screen.
    m_left = true;
    m_router->go(location);
}

} // namespace cf
