/*
 * Builds the panel as one column: a 48 px header with a close button and a title, a divider, a
 * two-segment transcript/questions switch in a padded box, and a stack that fills the rest with
 * the views. The owner adds each view once with addView, then calls showView to pick the current
 * one; that call also sets which segment is checked, the title and whether the switch shows.
 * Clicking a segment or the close button only emits a signal, so the owner decides what the panel
 * shows next.
 */
#include "features/postmeeting/ui/postmeeting_side_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/postmeeting/ui/postmeeting_page_parts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

PostMeetingSidePanel::PostMeetingSidePanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("postmeeting-side-panel"));
    // Opaque, since on a narrow window it covers the note.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("postmeeting-side-panel-header"));
    m_header->setFixedHeight(48);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(8, 0, 16, 0);
    // An empty text leaves the close button as an icon only.
    auto* close = toolButton(QString(), QStringLiteral("postmeeting-transcript-close"), AppSvgIcon::close,
                             AppButtonVariant::text, m_header);
    connect(close, &QPushButton::clicked, this, &PostMeetingSidePanel::closeClicked);
    header->addWidget(close);
    m_title = makePlainLabel(QString(), m_header, {.pixelSize = 15, .semiBold = true});
    m_title->setObjectName(QStringLiteral("postmeeting-side-panel-title"));
    header->addWidget(m_title, 1);
    column->addWidget(m_header);
    column->addWidget(makeDivider(QFrame::HLine, this));

    QWidget* tab = segmentSwitch(QStringLiteral("postmeeting-drawer-tab"), QStringLiteral("转写"),
                                 QStringLiteral("问答"), &m_tabTranscript, &m_tabQa, this);
    // Each segment carries the showsQa value it stands for, false for the transcript and true for
    // the questions, matching what its click emits.
    m_tabTranscript->setProperty("value", false);
    m_tabQa->setProperty("value", true);
    connect(m_tabTranscript, &QPushButton::clicked, this, [this] { emit showsQaChosen(false); });
    connect(m_tabQa, &QPushButton::clicked, this, [this] { emit showsQaChosen(true); });
    m_tabBox = new QWidget(this);
    auto* tabRow = new QVBoxLayout(m_tabBox);
    tabRow->setContentsMargins(12, 8, 12, 8);
    tabRow->addWidget(tab);
    // Both segments expand so that they split the row's width between them.
    for (QPushButton* button : {m_tabTranscript, m_tabQa})
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_tabBox);

    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);
}

void PostMeetingSidePanel::addView(QWidget* view)
{
    m_stack->addWidget(view);
}

// `current` must already be in the stack through addView, since QStackedWidget can only make one
// of its own pages current.
void PostMeetingSidePanel::showView(bool showsQa, QWidget* current, bool switchShown)
{
    // With the switch hidden its segments are still checked to match, so it is right when it shows
    // again.
    m_tabBox->setVisible(switchShown);
    m_tabTranscript->setChecked(!showsQa);
    m_tabQa->setChecked(showsQa);
    m_stack->setCurrentWidget(current);
    // The title follows `showsQa`, not the widget that is passed in.
    m_title->setText(showsQa ? QStringLiteral("智能问答") : QStringLiteral("转写原文"));
}

void PostMeetingSidePanel::setHeaderShown(bool shown)
{
    m_header->setVisible(shown);
}

} // namespace cf
