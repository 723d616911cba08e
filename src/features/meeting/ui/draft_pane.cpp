/*
 * Shows a meeting's live transcript drafts: it follows the transcript feed and renders only when
 * the drafts list itself changes, not on final or starred updates. With no drafts a centred hint
 * row (icon and listening or muted text) replaces the list, or nothing shows when no hint is set.
 * With drafts the list view shows them and scrolls to the bottom whenever the count or the last
 * draft's length changes, at most one queued scroll per event-loop turn.
 */
#include "features/meeting/ui/draft_pane.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "features/meeting/logic/draft_list_model.h"
#include "features/meeting/ui/draft_pane_view.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/transcript_pane_style.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kIconSize = 16;
constexpr int kHintSpacing = 6;

const QString kListeningHint = QStringLiteral("正在聆听，转写草稿将实时出现在这里…");
const QString kMutedHint = QStringLiteral("麦克风已静音，取消静音后继续转写");

} // namespace

DraftPane::DraftPane(std::shared_ptr<const LiveMeetingFeeds> feeds, QWidget* parent)
    : QWidget(parent)
    , m_feeds(std::move(feeds))
    , m_model(new DraftListModel(this))
{
    setObjectName(QStringLiteral("draft-pane"));
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_empty = new QWidget(this);
    auto* row = new QHBoxLayout(m_empty);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kHintSpacing);
    row->addStretch();
    auto* icon = new QLabel(m_empty);
    m_emptyIcon = icon;
    icon->setObjectName(QStringLiteral("draft-empty-icon"));
    icon->setPixmap(transcriptPaneIcon(QStringLiteral("graphic_eq"), kIconSize, tokens.textSecondary,
                                       devicePixelRatioF()));
    row->addWidget(icon);
    m_emptyText = makePlainLabel(QString(), m_empty,
                                 PlainLabelStyle{appFont(AppTextStyle::secondary), 0, false, tokens.textSecondary});
    m_emptyText->setObjectName(QStringLiteral("draft-empty"));
    row->addWidget(m_emptyText);
    row->addStretch();
    layout->addWidget(m_empty);

    m_view = new DraftPaneView(m_model, this);
    layout->addWidget(m_view);

    // The feed callback is tied to this widget; the render right after fills the pane with the
    // drafts already there.
    m_feeds->followTranscript(this, [this](const TranscriptViewState& next) {
        // Finals and stars come and go without this pane.
        if (!next.drafts.isSharedWith(m_shownDrafts))
            render(next.drafts);
    });
    render(m_feeds->transcript().drafts);
}

DraftPane::~DraftPane() = default;

// Icon, spacing and the wider of the two hints, so that either hint fits on one line.
int DraftPane::readableWidth() const
{
    const QFontMetrics metrics = m_emptyText->fontMetrics();
    const int text = std::max(metrics.horizontalAdvance(kListeningHint), metrics.horizontalAdvance(kMutedHint));
    return m_emptyIcon->sizeHint().width() + kHintSpacing + text;
}

// Three drafts whose last has 12 characters give 300012; an edit of the last draft that keeps its
// length gives the same signature and so no scroll.
qint64 DraftPane::draftSignature(const QList<LiveTranscriptSegment>& drafts)
{
    if (drafts.isEmpty())
        return 0;
    return static_cast<qint64>(drafts.size()) * 100000 + drafts.constLast().text.size();
}

// Re-renders the drafts already shown so the hint row takes the new text.
void DraftPane::setHint(DraftPaneHint hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    render(m_shownDrafts);
}

void DraftPane::render(const QList<LiveTranscriptSegment>& drafts)
{
    m_shownDrafts = drafts;
    m_model->setDrafts(drafts);
    if (drafts.isEmpty()) {
        // Reset so that the first draft after an empty spell always scrolls.
        m_signature = 0;
        m_view->hide();
        switch (m_hint) {
        case DraftPaneHint::none:
            m_emptyText->clear();
            break;
        case DraftPaneHint::listening:
            m_emptyText->setText(kListeningHint);
            break;
        case DraftPaneHint::muted:
            m_emptyText->setText(kMutedHint);
            break;
        }
        m_empty->setVisible(m_hint != DraftPaneHint::none);
        return;
    }
    m_empty->hide();
    m_view->show();
    const qint64 signature = draftSignature(drafts);
    if (signature == m_signature)
        return;
    m_signature = signature;
    // A jump already queued reads the newest model when it runs, so one jump serves every change
    // in the same turn.
    if (m_jumpQueued)
        return;
    m_jumpQueued = true;
    // Runs once the current event processing ends; tied to this widget, so it does not run once
    // the pane is destroyed.
    QTimer::singleShot(0, this, [this] {
        m_jumpQueued = false;
        jumpToBottom();
    });
}

void DraftPane::jumpToBottom()
{
    // After the new rows are laid out, so the extent counts them.
    m_model->flush();
    m_view->layOutNow();
    QScrollBar* bar = m_view->verticalScrollBar();
    bar->setValue(bar->maximum());
}

} // namespace cf
