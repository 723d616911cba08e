/*
 * Lays out the toolbar's single row, from left to right: a back button, the title with the time
 * below it, rename, a stretch, the transcript and question toggles, a divider, export and share,
 * another divider and the new-meeting button. Every button only re-emits its click as one of the
 * toolbar's signals; the page reaches the labels and buttons through the accessors to fill in the
 * title and time, check the toggles and enable the actions. The time label starts hidden, so the
 * title sits alone until the page shows the time.
 */
#include "features/postmeeting/ui/postmeeting_toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/postmeeting/ui/postmeeting_page_parts.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

PostMeetingToolbar::PostMeetingToolbar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("postmeeting-toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 16, 8);
    row->setSpacing(8);
    // An empty text gives an icon-only button; the tooltip names where it leads.
    auto* back = toolButton(QString(), QStringLiteral("postmeeting-meetings"), AppSvgIcon::chevronLeft,
                            AppButtonVariant::text, this);
    back->setToolTip(QStringLiteral("会议记录"));
    connect(back, &QPushButton::clicked, this, &PostMeetingToolbar::backClicked);
    row->addWidget(back);
    // Title and time are stacked with no gap between them.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = makePlainLabel(QStringLiteral("会议纪要"), this, {.pixelSize = 16, .semiBold = true});
    m_title->setObjectName(QStringLiteral("postmeeting-title"));
    // With the horizontal policy Ignored a long title never widens the toolbar; the label is cut
    // to the width the row hands it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_title);
    m_time = makePlainLabel(QString(), this, {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary});
    m_time->setObjectName(QStringLiteral("postmeeting-time"));
    m_time->hide();
    titles->addWidget(m_time);
    // The title takes the free width before the gap after the rename button
    // does (up to its own width): with equal shares it was cut at half the
    // room it had.
    row->addLayout(titles, 1000);
    m_rename =
        toolButton(QString(), QStringLiteral("postmeeting-rename"), AppSvgIcon::edit, AppButtonVariant::text, this);
    m_rename->setToolTip(QStringLiteral("重命名"));
    connect(m_rename, &QPushButton::clicked, this, &PostMeetingToolbar::renameClicked);
    row->addWidget(m_rename);
    // This stretch pushes the panel toggles and the other actions to the right end, and its factor
    // of 1 against the titles' 1000 leaves it only a small share of any free width.
    row->addStretch(1);
    m_transcriptToggle = toolButton(QStringLiteral("转写"), QStringLiteral("postmeeting-transcript-toggle"),
                                    AppSvgIcon::description, AppButtonVariant::text, this);
    // The filled icon given here is the one the toggle shows while it is drawn selected; the
    // outlined icon passed to toolButton is its idle look.
    styleToggle(m_transcriptToggle, AppSvgIcon::descriptionFilled);
    connect(m_transcriptToggle, &QPushButton::clicked, this, &PostMeetingToolbar::transcriptToggleClicked);
    row->addWidget(m_transcriptToggle);
    m_qaToggle = toolButton(QStringLiteral("问答"), QStringLiteral("postmeeting-qa-toggle"), AppSvgIcon::forum,
                            AppButtonVariant::text, this);
    styleToggle(m_qaToggle, AppSvgIcon::forumFilled);
    connect(m_qaToggle, &QPushButton::clicked, this, &PostMeetingToolbar::qaToggleClicked);
    row->addWidget(m_qaToggle);
    // Dividers split the row into three groups: panel toggles, export and share, and the new
    // meeting.
    row->addWidget(shortVerticalDivider(this));
    m_export = toolButton(QStringLiteral("导出"), QStringLiteral("postmeeting-export"), AppSvgIcon::download,
                          AppButtonVariant::text, this);
    connect(m_export, &QPushButton::clicked, this, &PostMeetingToolbar::exportClicked);
    row->addWidget(m_export);
    m_share = toolButton(QStringLiteral("分享"), QStringLiteral("postmeeting-share"), AppSvgIcon::share,
                         AppButtonVariant::text, this);
    connect(m_share, &QPushButton::clicked, this, &PostMeetingToolbar::shareClicked);
    row->addWidget(m_share);
    row->addWidget(shortVerticalDivider(this));
    // The new-meeting button is a plain text button without an icon; the arrow is part of its
    // label.
    auto* newMeeting = new QPushButton(QStringLiteral("新会议 →"), this);
    newMeeting->setObjectName(QStringLiteral("postmeeting-new-meeting"));
    // Not auto-default, so it never becomes a default button that Enter would press.
    newMeeting->setAutoDefault(false);
    setButtonVariant(newMeeting, AppButtonVariant::text);
    connect(newMeeting, &QPushButton::clicked, this, &PostMeetingToolbar::newMeetingClicked);
    row->addWidget(newMeeting);
}

} // namespace cf
