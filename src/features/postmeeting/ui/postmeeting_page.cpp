#include "features/postmeeting/ui/postmeeting_page.h"

#include <algorithm>
#include <utility>

#include <QButtonGroup>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/meetings/meetings_list_controller.h"
#include "core/session/import_failures.h"
#include "features/postmeeting/logic/postmeeting_layout.h"
#include "features/postmeeting/logic/postmeeting_page_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/relative_meeting_time.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/postmeeting/ui/meeting_rename_dialog.h"
#include "features/postmeeting/ui/note_format_menu.h"
#include "features/postmeeting/ui/share_note_dialog.h"
#include "features/postmeeting/ui/transcript_drawer.h"
#include "features/qa/ui/rag_qa_view.h"
#include "features/speakers/logic/speakers_controller.h"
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
#include "ui/widgets/app_spinner.h"

namespace cf {

namespace {

// The same speakers with another name for one of them, as a label's save or
// delete leaves them; not a load of another list.
bool labelChanged(const QList<SpeakerEntry>& before, const QList<SpeakerEntry>& now)
{
    if (before.size() != now.size() || before == now)
        return false;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i].speakerId != now[i].speakerId)
            return false;
    }
    return true;
}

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

QFrame* shortVerticalDivider(QWidget* parent)
{
    QFrame* line = makeDivider(QFrame::VLine, parent);
    line->setFixedHeight(20);
    return line;
}

QWidget* progressCircle(QWidget* parent)
{
    return new AppSpinner(parent);
}

// A two-segment switch: two checkable buttons of which one is checked.
QWidget* segmentSwitch(const QString& key, const QString& first, const QString& second, QPushButton** firstButton,
                       QPushButton** secondButton, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(key);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    const AppColorScheme& scheme = AppColorScheme::of();
    const QString style = QStringLiteral(
                              "QPushButton { border: 1px solid %1; padding: 5px 14px; background: transparent; }"
                              "QPushButton:checked { background: %2; color: %3; }")
                              .arg(scheme.outlineVariant.name(), scheme.primaryContainer.name(),
                                   scheme.onPrimaryContainer.name());
    for (auto [text, out] : {std::pair{first, firstButton}, std::pair{second, secondButton}}) {
        auto* button = new QPushButton(text, box);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(style);
        group->addButton(button);
        row->addWidget(button);
        *out = button;
    }
    return box;
}

// The toolbar's panel switches are drawn selected while their view is open:
// the filled icon in the primary colour over a tint of the primary container.
void styleToggle(QPushButton* button, AppSvgIcon filled)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    button->setCheckable(true);
    QIcon icon = button->icon();
    const qreal ratio = button->devicePixelRatioF();
    icon.addPixmap(appSvgIconPixmap(filled, 18, scheme.primary, ratio), QIcon::Normal, QIcon::On);
    icon.addPixmap(appSvgIconPixmap(filled, 18, scheme.primary, ratio), QIcon::Active, QIcon::On);
    button->setIcon(icon);
    button->setStyleSheet(QStringLiteral("QPushButton:checked { color: %1; background: %2; border-radius: 6px; }")
                              .arg(scheme.primary.name(), withOpacity(scheme.primaryContainer, 0.35).name(QColor::HexArgb)));
}

} // namespace

// A 16 px progress circle in the place of a button's icon while the button
// is busy; the label keeps its place beside it.
class ButtonBusyIcon final : public QObject {
public:
    explicit ButtonBusyIcon(QPushButton* button)
        : QObject(button)
        , m_button(button)
        , m_idle(button->icon())
        , m_spinner(new AppSpinner(button, 16, 2.0, 12))
    {
        QPixmap blank(button->iconSize() * button->devicePixelRatioF());
        blank.setDevicePixelRatio(button->devicePixelRatioF());
        blank.fill(Qt::transparent);
        m_blank = QIcon(blank);
        m_spinner->setObjectName(button->objectName() + QStringLiteral("-progress"));
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->hide();
        button->installEventFilter(this);
    }

    void setBusy(bool busy)
    {
        if (busy != m_busy) {
            m_busy = busy;
            m_button->setIcon(busy ? m_blank : m_idle);
            m_spinner->setVisible(busy);
        }
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_busy && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    // Where the button draws its icon: the icon and the label, 4 px apart,
    // centred together.
    void place()
    {
        if (!m_busy)
            return;
        const QSize icon = m_button->iconSize();
        const QString text = m_button->text();
        const int label = icon.width() + (text.isEmpty() ? 0 : 4 + m_button->fontMetrics().horizontalAdvance(text));
        const int x = (m_button->width() - label) / 2 + (icon.width() - m_spinner->width()) / 2;
        m_spinner->move(x, (m_button->height() - m_spinner->height()) / 2);
        m_spinner->raise();
    }

    QPushButton* m_button;
    QIcon m_idle;
    QIcon m_blank;
    AppSpinner* m_spinner;
    bool m_busy = false;
};

PostMeetingPage::PostMeetingPage(ProviderContainer& container, Router* router, QString meetingId, QWidget* parent)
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
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_controller)
            spawn(m_controller->loadPage());
    });
    m_loadError = makeCentredColumn(m_body, {m_loadErrorMessage, retry});
    m_noteArea = buildNoteArea();
    m_importFailed = buildImportFailedView();
    for (QWidget* phase : {m_importing, m_importFailed, m_loading, m_loadError, m_noteArea})
        m_body->addWidget(phase);
    m_panelDivider = makeDivider(QFrame::VLine, m_bodyArea);
    m_sidePanel = buildSidePanel(m_bodyArea);
    m_panelDivider->hide();
    m_sidePanel->hide();
    column->addWidget(m_bodyArea, 1);

    m_body->setCurrentWidget(m_loading);
    m_export->setEnabled(false);
    m_share->setEnabled(false);
    m_rename->setVisible(false);
    m_transcriptToggle->setVisible(false);

    // The state reaches the core as soon as it exists, so it is made once the
    // page is on screen, not while the router builds it.
    QTimer::singleShot(0, this, [this, meetingId = std::move(meetingId)] {
        m_controller = std::make_unique<PostMeetingPageController>(m_container, meetingId, *this);
        connect(m_controller.get(), &PostMeetingPageController::stateChanged, this, &PostMeetingPage::render);
        // The guide's counts and the gap banner's wording follow these holders.
        m_container.listen(postMeetingTranscriptControllerProvider, this,
                           [this](const std::optional<PostMeetingTranscriptState>&, const PostMeetingTranscriptState&) {
                               renderGuideCounts();
                               // A held edit waits for its segment to reload before it is stored.
                               if (m_editableDrawer && m_controller->state().hasNote)
                                   render();
                           });
        m_container.listen(speakersControllerProvider, this,
                           [this](const std::optional<SpeakersViewState>& before, const SpeakersViewState& now) {
                               renderGuideCounts();
                               // A speaker named or unnamed: the note names them anew.
                               if (before && labelChanged(before->speakers, now.speakers))
                                   spawn(m_controller->reloadNote());
                           });
        render();
        if (!focusWidget())
            setFocus(Qt::OtherFocusReason);
        m_controller->enter();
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
    m_controller.reset();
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
        if (m_controller)
            m_controller->goToMeetings();
    });
    row->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = makePlainLabel(QStringLiteral("会议纪要"), bar, {.pixelSize = 16, .semiBold = true});
    m_title->setObjectName(QStringLiteral("postmeeting-title"));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this);
    m_fullTitle = m_title->text();
    titles->addWidget(m_title);
    m_time = makePlainLabel(QString(), bar, {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary});
    m_time->setObjectName(QStringLiteral("postmeeting-time"));
    m_time->hide();
    titles->addWidget(m_time);
    // The title takes the free width before the gap after the rename button
    // does (up to its own width): with equal shares it was cut at half the
    // room it had.
    row->addLayout(titles, 1000);
    m_rename = toolButton(QString(), QStringLiteral("postmeeting-rename"), AppSvgIcon::edit, AppButtonVariant::text, bar);
    m_rename->setToolTip(QStringLiteral("重命名"));
    connect(m_rename, &QPushButton::clicked, this, [this] { spawn(rename()); });
    row->addWidget(m_rename);
    row->addStretch(1);
    m_transcriptToggle = toolButton(QStringLiteral("转写"), QStringLiteral("postmeeting-transcript-toggle"),
                                    AppSvgIcon::description, AppButtonVariant::text, bar);
    styleToggle(m_transcriptToggle, AppSvgIcon::descriptionFilled);
    connect(m_transcriptToggle, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->toggleTranscriptPanel();
    });
    row->addWidget(m_transcriptToggle);
    m_qaToggle = toolButton(QStringLiteral("问答"), QStringLiteral("postmeeting-qa-toggle"), AppSvgIcon::forum,
                            AppButtonVariant::text, bar);
    styleToggle(m_qaToggle, AppSvgIcon::forumFilled);
    connect(m_qaToggle, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->toggleQaPanel();
    });
    row->addWidget(m_qaToggle);
    row->addWidget(shortVerticalDivider(bar));
    m_export = toolButton(QStringLiteral("导出"), QStringLiteral("postmeeting-export"), AppSvgIcon::download,
                          AppButtonVariant::text, bar);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_controller)
            spawn(m_controller->exportNote());
    });
    row->addWidget(m_export);
    m_share = toolButton(QStringLiteral("分享"), QStringLiteral("postmeeting-share"), AppSvgIcon::share,
                         AppButtonVariant::text, bar);
    connect(m_share, &QPushButton::clicked, this, [this] {
        if (m_controller)
            spawn(m_controller->shareNoteLink());
    });
    row->addWidget(m_share);
    row->addWidget(shortVerticalDivider(bar));
    auto* newMeeting = new QPushButton(QStringLiteral("新会议 →"), bar);
    newMeeting->setObjectName(QStringLiteral("postmeeting-new-meeting"));
    newMeeting->setAutoDefault(false);
    setButtonVariant(newMeeting, AppButtonVariant::text);
    connect(newMeeting, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->goToNewMeeting();
    });
    row->addWidget(newMeeting);
    return bar;
}

QWidget* PostMeetingPage::buildImportFailedView()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* mark = new QLabel;
    mark->setPixmap(appSvgIconPixmap(AppSvgIcon::error, 40, AppColorScheme::of().error, devicePixelRatioF()));
    QLabel* title = makePlainLabel(kImportFailedLabel, nullptr, {.pixelSize = 16, .semiBold = true});
    title->setObjectName(QStringLiteral("postmeeting-import-failed-title"));
    // The reason comes from the core: plain text.
    m_importFailedReason = makePlainLabel(QString(), nullptr, {.pixelSize = 13, .color = tokens.textSecondary,
                                                               .alignment = Qt::AlignCenter, .wordWrap = true});
    m_importFailedReason->setObjectName(QStringLiteral("postmeeting-import-failed-reason"));
    m_importFailedReason->setMaximumWidth(480);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(12);
    auto* remove = new QPushButton(QStringLiteral("删除"), buttons);
    remove->setObjectName(QStringLiteral("postmeeting-import-delete"));
    remove->setAutoDefault(false);
    setButtonVariant(remove, AppButtonVariant::outlined);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_controller)
            spawn(m_controller->deleteFailedImport());
    });
    auto* again = new QPushButton(QStringLiteral("重新导入"), buttons);
    again->setObjectName(QStringLiteral("postmeeting-import-retry"));
    again->setAutoDefault(false);
    setButtonVariant(again, AppButtonVariant::filled);
    connect(again, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->goToImport();
    });
    row->addWidget(remove);
    row->addWidget(again);
    QWidget* view = makeCentredColumn(m_body, {mark, title, m_importFailedReason, buttons});
    view->setObjectName(QStringLiteral("postmeeting-import-failed"));
    return view;
}

QWidget* PostMeetingPage::buildNoteArea()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* area = new QWidget(m_body);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);

    m_gapBanner = new QFrame(area);
    m_gapBanner->setObjectName(QStringLiteral("postmeeting-network-gap-hint"));
    m_gapBanner->setStyleSheet(QStringLiteral("#postmeeting-network-gap-hint { background: %1; border: 1px solid %2; "
                                              "border-radius: 8px; }")
                                   .arg(tokens.warningContainer.name(QColor::HexArgb),
                                        tokens.warningBorder.name(QColor::HexArgb)));
    auto* gapRow = new QHBoxLayout(m_gapBanner);
    gapRow->setContentsMargins(12, 8, 12, 8);
    auto* gapIcon = new QLabel(m_gapBanner);
    gapIcon->setPixmap(appSvgIconPixmap(AppSvgIcon::error, 18, tokens.warning, devicePixelRatioF()));
    gapRow->addWidget(gapIcon);
    m_gapText = makePlainLabel(QString(), m_gapBanner, {.pixelSize = 13, .color = tokens.warningText, .wordWrap = true});
    gapRow->addWidget(m_gapText, 1);
    column->addWidget(m_gapBanner);

    m_generate = toolButton(QStringLiteral("生成智能纪要"), QStringLiteral("postmeeting-generate"), AppSvgIcon::sparkle,
                            AppButtonVariant::filled, area);
    m_generateBusy = new ButtonBusyIcon(m_generate);
    connect(m_generate, &QPushButton::clicked, this, [this] {
        if (m_controller)
            spawn(m_controller->generateNote());
    });
    column->addWidget(m_generate);
    // Why a generation could not start, under whichever button offered it.
    m_generateError = makePlainLabel(QString(), area, {.pixelSize = 13, .color = AppColorScheme::of().error,
                                                       .wordWrap = true});
    m_generateError->setObjectName(QStringLiteral("postmeeting-generate-error"));
    m_generateError->hide();
    column->addWidget(m_generateError);

    m_generateEmpty = toolButton(QStringLiteral("生成智能纪要"), QStringLiteral("postmeeting-generate-empty"),
                                 AppSvgIcon::sparkle, AppButtonVariant::filled, nullptr);
    m_generateEmpty->setFixedSize(220, 40);
    m_generateEmptyBusy = new ButtonBusyIcon(m_generateEmpty);
    connect(m_generateEmpty, &QPushButton::clicked, this, [this] {
        if (m_controller)
            spawn(m_controller->generateNote());
    });
    auto* sparkle = new QLabel;
    sparkle->setPixmap(appSvgIconPixmap(AppSvgIcon::sparkle, 48, AppColorScheme::of().primary, devicePixelRatioF()));
    m_guideCounts = makePlainLabel(QStringLiteral("本场会议的转写内容已就绪"), nullptr,
                                   {.pixelSize = 13, .color = tokens.textSecondary});
    m_guideCounts->setObjectName(QStringLiteral("postmeeting-guide-counts"));
    auto* viewTranscript = new QPushButton(QStringLiteral("直接查看转写原文"));
    viewTranscript->setObjectName(QStringLiteral("postmeeting-view-transcript"));
    viewTranscript->setAutoDefault(false);
    setButtonVariant(viewTranscript, AppButtonVariant::text);
    connect(viewTranscript, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->openSidePanel();
    });
    m_guide = makeCentredColumn(area, {sparkle,
                             makePlainLabel(QStringLiteral("转写已完成"), nullptr, {.pixelSize = 16, .semiBold = true}),
                             m_guideCounts, m_generateEmpty, viewTranscript});
    m_guide->setObjectName(QStringLiteral("postmeeting-empty-guide"));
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
        if (m_editor->toPlainText() != m_controller->note().content)
            setEditorText(m_controller->note().content);
        m_controller->enterEdit();
    });
    actions->addWidget(m_edit);
    m_editCancel = toolButton(QStringLiteral("取消"), QStringLiteral("postmeeting-edit-cancel"), AppSvgIcon::close,
                              AppButtonVariant::text, m_noteBody);
    connect(m_editCancel, &QPushButton::clicked, this, [this] {
        if (m_controller->state().busy)
            return;
        setEditorText(m_controller->discard());
    });
    actions->addWidget(m_editCancel);
    m_editDone = toolButton(QStringLiteral("完成编辑"), QStringLiteral("postmeeting-edit-done"), AppSvgIcon::check,
                            AppButtonVariant::filled, m_noteBody);
    m_editDoneBusy = new ButtonBusyIcon(m_editDone);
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
    m_markdown->setObjectName(QStringLiteral("postmeeting-note-markdown"));
    m_viewScroll->setWidget(m_markdown);
    m_noteStack->addWidget(m_viewScroll);
    m_editorArea = buildEditorArea(m_noteStack);
    m_noteStack->addWidget(m_editorArea);
    body->addWidget(m_noteStack, 1);
    column->addWidget(m_noteBody, 1);

    m_errorStrip = makePlainLabel(QString(), area, {.pixelSize = 13, .color = tokens.dangerText, .wordWrap = true});
    m_errorStrip->setObjectName(QStringLiteral("postmeeting-error"));
    m_errorStrip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 8px 12px; }")
                                    .arg(withOpacity(tokens.dangerText, 0.1).name(QColor::HexArgb)));
    column->addWidget(m_errorStrip);
    return area;
}

QWidget* PostMeetingPage::buildEditorArea(QWidget* parent)
{
    auto* area = new QWidget(parent);
    area->installEventFilter(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_editorTab = segmentSwitch(QStringLiteral("postmeeting-editor-tab"), QStringLiteral("编辑"), QStringLiteral("预览"),
                                &m_editorTabEdit, &m_editorTabPreview, area);
    m_editorTabEdit->setProperty("value", QStringLiteral("edit"));
    m_editorTabPreview->setProperty("value", QStringLiteral("preview"));
    m_editorTabEdit->setChecked(true);
    connect(m_editorTabEdit, &QPushButton::clicked, this, [this] {
        m_showPreview = false;
        layoutEditorArea();
    });
    connect(m_editorTabPreview, &QPushButton::clicked, this, [this] {
        m_showPreview = true;
        renderPreview();
        layoutEditorArea();
    });
    column->addWidget(m_editorTab, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_editor = new QPlainTextEdit(area);
    m_editor->setObjectName(QStringLiteral("postmeeting-content"));
    m_editor->setPlaceholderText(QStringLiteral("编辑纪要内容"));
    setFormControlStyle(m_editor);
    row->addWidget(m_editor, 1);
    m_editorDivider = makeDivider(QFrame::VLine, area);
    m_editorDivider->setFixedWidth(17);
    row->addWidget(m_editorDivider);

    m_preview = new QScrollArea(area);
    m_preview->setObjectName(QStringLiteral("postmeeting-preview"));
    m_preview->setWidgetResizable(true);
    m_preview->setStyleSheet(QStringLiteral("#postmeeting-preview { border: 1px solid %1; border-radius: 8px; }")
                                 .arg(AppColorScheme::of().outlineVariant.name()));
    setScrollBarStyle(m_preview);
    auto* previewContent = new QWidget;
    auto* previewColumn = new QVBoxLayout(previewContent);
    m_previewHint = makePlainLabel(QStringLiteral("预览区"), previewContent,
                                   {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary});
    m_previewHint->setObjectName(QStringLiteral("postmeeting-preview-hint"));
    previewColumn->addWidget(m_previewHint);
    m_previewBody = new AppMarkdownBody();
    m_previewBody->setObjectName(QStringLiteral("postmeeting-preview-markdown"));
    previewColumn->addWidget(m_previewBody);
    previewColumn->addStretch(1);
    m_preview->setWidget(previewContent);
    row->addWidget(m_preview, 1);
    column->addLayout(row, 1);

    // A long note is parsed again at most this often while the user types.
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(200);
    connect(m_previewTimer, &QTimer::timeout, this, &PostMeetingPage::renderPreview);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingEditor && m_controller)
            m_controller->editText(m_editor->toPlainText());
        if (!m_previewTimer->isActive())
            m_previewTimer->start();
    });
    return area;
}

QWidget* PostMeetingPage::buildSidePanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("postmeeting-side-panel"));
    // Opaque, since on a narrow window it covers the note.
    panel->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_panelHeader = new QWidget(panel);
    m_panelHeader->setObjectName(QStringLiteral("postmeeting-side-panel-header"));
    m_panelHeader->setFixedHeight(48);
    auto* header = new QHBoxLayout(m_panelHeader);
    header->setContentsMargins(8, 0, 16, 0);
    auto* close = toolButton(QString(), QStringLiteral("postmeeting-transcript-close"), AppSvgIcon::close,
                             AppButtonVariant::text, m_panelHeader);
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->closeSidePanel();
    });
    header->addWidget(close);
    m_panelTitle = makePlainLabel(QString(), m_panelHeader, {.pixelSize = 15, .semiBold = true});
    m_panelTitle->setObjectName(QStringLiteral("postmeeting-side-panel-title"));
    header->addWidget(m_panelTitle, 1);
    column->addWidget(m_panelHeader);
    column->addWidget(makeDivider(QFrame::HLine, panel));

    m_drawerTab = segmentSwitch(QStringLiteral("postmeeting-drawer-tab"), QStringLiteral("转写"), QStringLiteral("问答"),
                                &m_drawerTabTranscript, &m_drawerTabQa, panel);
    m_drawerTabTranscript->setProperty("value", false);
    m_drawerTabQa->setProperty("value", true);
    connect(m_drawerTabTranscript, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->setSidePanelShowsQa(false);
    });
    connect(m_drawerTabQa, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->setSidePanelShowsQa(true);
    });
    auto* tabBox = new QWidget(panel);
    auto* tabRow = new QVBoxLayout(tabBox);
    tabRow->setContentsMargins(12, 8, 12, 8);
    tabRow->addWidget(m_drawerTab);
    for (QPushButton* button : {m_drawerTabTranscript, m_drawerTabQa})
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(tabBox);

    m_panelStack = new QStackedWidget(panel);
    column->addWidget(m_panelStack, 1);
    return panel;
}

void PostMeetingPage::render()
{
    if (m_tearingDown || !m_controller)
        return;
    const PostMeetingPageViewState& page = m_controller->state();
    const PostMeetingViewState& note = m_controller->note();
    const bool actionsDisabled = m_controller->actionsDisabled();

    const std::optional<Meeting> meeting = m_controller->meeting();
    m_fullTitle = meeting ? m_controller->meetingTitle() : QStringLiteral("会议纪要");
    m_time->setVisible(meeting.has_value());
    if (meeting)
        m_time->setText(relativeMeetingTime(QDateTime::fromMSecsSinceEpoch(meeting->startedAtMs)));
    renderTitle();
    m_rename->setVisible(meeting.has_value() && !actionsDisabled);
    m_export->setEnabled(!actionsDisabled);
    m_share->setEnabled(!actionsDisabled);
    m_transcriptToggle->setVisible(page.hasNote && !page.importFailure);
    // A failed import has nothing to ask about.
    m_qaToggle->setVisible(!page.importFailure);
    m_transcriptToggle->setChecked(page.sidePanelOpen && page.hasNote && !page.sidePanelShowsQa);
    m_qaToggle->setChecked(page.sidePanelOpen && (!page.hasNote || page.sidePanelShowsQa));

    renderSidePanel();
    layoutBodyArea();

    if (page.importing) {
        m_body->setCurrentWidget(m_importing);
        return;
    }
    if (page.importFailure) {
        m_importFailedReason->setText(*page.importFailure);
        m_body->setCurrentWidget(m_importFailed);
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

    m_gapBanner->setVisible(page.networkGapTotalMs >= 1);
    if (page.networkGapTotalMs >= 1) {
        m_gapText->setText(networkGapMessage(networkGapDurationLabel(page.networkGapTotalMs), page.recordingEnabled));
    }

    const bool hasText = !note.content.trimmed().isEmpty();
    const bool generateDisabled = page.generating || m_controller->inRegenCooldown();
    const QString generateText = page.generating ? QStringLiteral("生成中...") : QStringLiteral("生成智能纪要");
    for (QPushButton* generate : {m_generate, m_generateEmpty}) {
        generate->setText(generateText);
        generate->setEnabled(!generateDisabled);
    }
    m_generateBusy->setBusy(page.generating);
    m_generateEmptyBusy->setBusy(page.generating);
    // Without a note the text is the transcript, shown as the editable drawer.
    const bool transcriptOnly = !page.hasNote && hasText;
    // A line being edited when the note arrives is stored before the
    // transcript makes way; until then (and when the core refuses it) the
    // transcript stays with its editor, so the typed text is not lost.
    const bool holdsEdit = !transcriptOnly && m_editableDrawer && m_editableDrawer->hasUnsavedEdit();
    const bool showsDrawer = transcriptOnly || holdsEdit;
    const bool showsBody = !showsDrawer && (hasText || page.noteEditing);
    m_generate->setVisible(transcriptOnly);
    if (transcriptOnly && !m_editableDrawer) {
        m_editableDrawer = new TranscriptDrawerView(m_container, m_controller->meetingId(), true, m_noteArea);
        m_heldEditStored = false;
        connect(m_editableDrawer, &TranscriptDrawerView::editSettled, this, &PostMeetingPage::render);
        auto* column = static_cast<QVBoxLayout*>(m_noteArea->layout());
        column->insertWidget(column->indexOf(m_generateError) + 1, m_editableDrawer, 1);
    } else if (!showsDrawer && m_editableDrawer) {
        m_editableDrawer->hide();
        m_editableDrawer->deleteLater();
        m_editableDrawer = nullptr;
    }
    if (holdsEdit && !m_heldEditStored && m_editableDrawer->canSaveOpenEdit()) {
        m_heldEditStored = true;
        // On a later turn: the save renders the page again, which must not
        // happen inside this render.
        QTimer::singleShot(0, this, [this] { spawn(storeHeldEdit()); });
    }
    m_guide->setVisible(!showsDrawer && !showsBody);
    m_noteBody->setVisible(showsBody);
    // The note body shows the failure in its own strip; the two places that
    // offer a generation show it here, so a refused start says why.
    const bool generateFailed = !showsBody && !page.generating && page.errorMessage.has_value();
    m_generateError->setText(page.errorMessage.value_or(QString()));
    m_generateError->setVisible(generateFailed);
    if (!showsDrawer && !showsBody)
        renderGuideCounts();

    const bool editing = page.noteEditing && showsBody;
    m_edit->setVisible(!editing);
    m_editCancel->setVisible(editing);
    m_editDone->setVisible(editing);
    m_editCancel->setEnabled(!page.busy);
    m_editDone->setEnabled(!page.busy);
    m_editDoneBusy->setBusy(page.busy && editing);
    m_editor->setReadOnly(page.busy);
    m_noteStack->setCurrentWidget(editing ? m_editorArea : static_cast<QWidget*>(m_viewScroll));
    if (editing) {
        // Every keystroke changes the note; the hidden rendered view of a
        // long note is rendered again only when it is shown.
        layoutEditorArea();
    } else {
        if (m_markdown->data() != note.content)
            m_markdown->setData(note.content);
        // Never under the user's hands: while editing the editor keeps its text.
        if (m_editor->toPlainText() != note.content)
            setEditorText(note.content);
    }

    m_errorStrip->setVisible(page.errorMessage.has_value());
    m_errorStrip->setText(page.errorMessage.value_or(QString()));
    showPendingCitation();
}

TranscriptDrawerView* PostMeetingPage::panelDrawer() const
{
    return m_panelDrawer;
}

void PostMeetingPage::showCitedPassage(const CitedPassage& passage)
{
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
    const CitedPassage passage = *std::exchange(m_citedPassage, std::nullopt);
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
    if (m_panelDrawer)
        m_panelDrawer->markSegment(passage.segmentId);
}

void PostMeetingPage::markNoteLine(const QString& text)
{
    const int top = m_markdown->markText(text);
    if (top < 0)
        return;
    // After the frame: the note has its height only once laid out.
    const QPointer<PostMeetingPage> self(this);
    QTimer::singleShot(0, this, [self, top] {
        if (!self || !self->m_viewScroll->widget())
            return;
        const QPoint at = self->m_markdown->mapTo(self->m_viewScroll->widget(), QPoint(0, top));
        self->m_viewScroll->ensureVisible(at.x(), at.y(), 0, self->m_viewScroll->viewport()->height() / 3);
    });
}

void PostMeetingPage::renderTitle()
{
    // No wider than its text, so the rename button follows the title
    // instead of standing in the middle of the bar.
    const int textWidth = std::max(m_title->fontMetrics().horizontalAdvance(m_fullTitle),
                                   !m_time->isHidden() ? m_time->fontMetrics().horizontalAdvance(m_time->text()) : 0);
    m_title->setMaximumWidth(textWidth + 1);
    m_time->setMaximumWidth(textWidth + 1);
    m_title->setText(m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, std::max(0, m_title->width())));
    m_title->setToolTip(m_title->text() == m_fullTitle ? QString() : plainToolTipText(m_fullTitle));
}

void PostMeetingPage::renderSidePanel()
{
    const PostMeetingPageViewState& page = m_controller->state();
    if (!page.sidePanelOpen || m_controller->showsBodyAlone())
        return;
    const QString meetingId = m_controller->meetingId();
    // Both views stay built once made, so switching keeps their scroll and input.
    if (page.hasNote && !m_panelDrawer) {
        m_panelDrawer = new TranscriptDrawerView(m_container, meetingId, false, m_panelStack);
        m_panelStack->addWidget(m_panelDrawer);
    }
    if (!m_qaView) {
        m_qaView = new RagQaView(m_container, m_router.data(), meetingId, QStringLiteral("current"), m_panelStack);
        m_panelStack->addWidget(m_qaView);
    }
    const bool showsQa = !page.hasNote || page.sidePanelShowsQa;
    m_drawerTab->parentWidget()->setVisible(page.hasNote);
    m_drawerTabTranscript->setChecked(!showsQa);
    m_drawerTabQa->setChecked(showsQa);
    m_panelStack->setCurrentWidget(showsQa ? static_cast<QWidget*>(m_qaView) : m_panelDrawer);
    m_panelTitle->setText(showsQa ? QStringLiteral("智能问答") : QStringLiteral("转写原文"));
}

void PostMeetingPage::renderGuideCounts()
{
    if (m_tearingDown || !m_controller)
        return;
    const qsizetype segments = m_container.read(postMeetingTranscriptControllerProvider).segments.size();
    const qsizetype speakers = m_container.read(speakersControllerProvider).speakers.size();
    m_guideCounts->setText(segments == 0 ? QStringLiteral("本场会议的转写内容已就绪")
                                         : QStringLiteral("共 %1 段转写 · %2 位说话人").arg(segments).arg(speakers));
}

void PostMeetingPage::layoutBodyArea()
{
    const QRect area = m_bodyArea->rect();
    const bool open = m_controller && m_controller->state().sidePanelOpen && !m_controller->showsBodyAlone();
    if (!open) {
        m_body->setGeometry(area);
        m_panelDivider->hide();
        m_sidePanel->hide();
        return;
    }
    const PostMeetingSidePanelLayout layout = postMeetingSidePanelLayout(m_controller->contentWidth(), area.width());
    m_panelHeader->setVisible(layout.covers);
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
    m_sidePanel->raise();
}

void PostMeetingPage::layoutEditorArea()
{
    const bool sideBySide = noteEditorPreviewSideBySide(m_editorArea->width());
    m_editorTab->setVisible(!sideBySide);
    m_editorTabEdit->setChecked(!m_showPreview);
    m_editorTabPreview->setChecked(m_showPreview);
    m_editor->setVisible(sideBySide || !m_showPreview);
    m_editorDivider->setVisible(sideBySide);
    m_preview->setVisible(sideBySide || m_showPreview);
}

void PostMeetingPage::renderPreview()
{
    const QString text = m_editor->toPlainText();
    const bool empty = text.trimmed().isEmpty();
    m_previewHint->setVisible(empty);
    m_previewBody->setVisible(!empty);
    if (!empty && m_previewBody->data() != text)
        m_previewBody->setData(text);
}

void PostMeetingPage::setEditorText(const QString& text)
{
    m_settingEditor = true;
    m_editor->setPlainText(text);
    m_editor->moveCursor(QTextCursor::End);
    m_settingEditor = false;
    m_previewTimer->stop();
    renderPreview();
}

TranscriptDrawerView* PostMeetingPage::editableDrawer() const
{
    return m_editableDrawer.data();
}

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
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool command = modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier;
    if (command && event->key() == Qt::Key_Z) {
        if (focusInTextField()) {
            event->ignore();
            return;
        }
        if (m_editableDrawer)
            m_editableDrawer->handleUndoShortcut();
        event->accept();
        return;
    }
    if (command && event->key() == Qt::Key_F) {
        if (!m_editableDrawer) {
            event->ignore();
            return;
        }
        m_editableDrawer->focusFindField();
        event->accept();
        return;
    }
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
    if (event->type() == QEvent::Resize) {
        if (watched == m_bodyArea)
            layoutBodyArea();
        else if (watched == m_editorArea)
            layoutEditorArea();
        else if (watched == m_title)
            renderTitle();
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> PostMeetingPage::finishEditing()
{
    co_await m_controller->doneEditing();
}

QCoro::Task<void> PostMeetingPage::rename()
{
    const QPointer<PostMeetingPage> self(this);
    QString title = m_controller->meetingTitle();
    const QString meetingId = m_controller->meetingId();
    // Named before the co_await: see src/platform/async/README.md.
    std::function<bool()> shown = [self] { return self && self->isShown(); };
    const bool renamed =
        co_await showMeetingRenameDialog(this, m_container, std::move(title), meetingId, std::move(shown));
    // The note's heading follows the new title.
    if (renamed && self && self->isShown() && self->m_controller && self->m_controller->meetingId() == meetingId)
        co_await self->m_controller->reloadNote();
}

QCoro::Task<void> PostMeetingPage::storeHeldEdit()
{
    const QPointer<PostMeetingPage> self(this);
    const QPointer<TranscriptDrawerView> drawer = m_editableDrawer;
    if (!drawer || !drawer->canSaveOpenEdit())
        co_return;
    QString segmentId = *drawer->editingSegmentId();
    const bool saved = co_await drawer->saveEdit(std::move(segmentId));
    if (!self || !isShown())
        co_return;
    // A refused save has shown its reason; the editor stays open with the text.
    if (saved)
        showSuccess(QStringLiteral("纪要已生成，转写修改已保存"));
    render();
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
