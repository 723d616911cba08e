#include "features/meeting/ui/meeting_page_content.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/consent/cloud_features_check.h"
#include "features/meeting/ui/draft_pane.h"
#include "features/meeting/ui/final_pane.h"
#include "features/meeting/ui/meeting_action_row.h"
#include "features/meeting/ui/meeting_paused_overlay.h"
#include "features/meeting/ui/meeting_speaker_sidebar.h"
#include "features/meeting/ui/meeting_top_bar.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_notice_strip.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

constexpr int kDraftAreaHeight = 100;
constexpr int kActionRowMargin = 16;

} // namespace

MeetingContent::MeetingContent(std::shared_ptr<const LiveMeetingFeeds> feeds, MeetingContentActions actions,
                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-content"));
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    m_under = new QWidget(this);
    fill->addWidget(m_under);

    auto* row = new QHBoxLayout(m_under);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_transcript = new QWidget(m_under);
    auto* column = new QVBoxLayout(m_transcript);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new MeetingTopBar(actions.reconnect, actions.end, m_transcript);
    column->addWidget(m_topBar);
    // The header keeps saying the meeting runs; this strip says its audio
    // does not.
    const AppDesignTokens& tokens = AppDesignTokens::of();
    m_recordingNotice = new AppNoticeStrip(
        QStringLiteral("meeting-recording-notice"), QStringLiteral("meeting-recording-notice-text"),
        {.background = tokens.dangerContainer, .text = tokens.dangerText, .semiBold = true, .margins = {16, 8, 16, 8}},
        m_transcript);
    column->addWidget(m_recordingNotice);
    // A meeting held with the cloud features off: live transcription does
    // not run, and why, with "去设置" to the switch.
    m_cloudOffBar = new AppNoticeStrip(QStringLiteral("meeting-cloud-off-bar"), QStringLiteral("meeting-cloud-off-text"),
                                       {.background = tokens.surfaceSubtle, .text = tokens.textSecondary}, m_transcript);
    m_cloudOffBar->setText(QStringLiteral("实时转写已关闭：云端功能已关闭，本场会议的音频与文本不会上传到云端，"
                                          "不显示实时转写，结束后也不会生成智能纪要。"));
    m_cloudOffBar->hide();
    connect(m_cloudOffBar->addAction(kCloudFeaturesSettingsLabel, QStringLiteral("meeting-cloud-off-settings")),
            &QPushButton::clicked, this, [action = std::move(actions.openCloudSettings)] {
                if (action)
                    action();
            });
    column->addWidget(m_cloudOffBar);
    m_finalPane = new FinalPane(feeds, std::move(actions.toggleKey), m_transcript);
    column->addWidget(m_finalPane, 1);
    auto* divider = new QFrame(m_transcript);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("QFrame { color: %1; }").arg(AppColorScheme::of().outlineVariant.name(QColor::HexArgb)));
    column->addWidget(divider);
    m_draftArea = new QWidget(m_transcript);
    m_draftArea->setFixedHeight(kDraftAreaHeight);
    auto* draftLayout = new QVBoxLayout(m_draftArea);
    draftLayout->setContentsMargins(0, 0, 0, 0);
    m_draftPane = new DraftPane(feeds, m_draftArea);
    draftLayout->addWidget(m_draftPane);
    column->addWidget(m_draftArea);
    row->addWidget(m_transcript, 1);
    m_sidebar = new MeetingSpeakerSidebar(feeds, std::move(actions.labelSpeaker), m_under);
    row->addWidget(m_sidebar);

    m_actionRow = new MeetingActionRow({actions.toggleMic, actions.pause, actions.end}, m_under);
    m_actionRow->hide();
    keepSnackBarsAbove(m_actionRow);
    m_overlay = new MeetingPausedOverlay(std::move(actions.resume), std::move(actions.end), this);
    m_overlay->hide();
}

void MeetingContent::setValues(const MeetingContentValues& values)
{
    m_values = values;
    const bool hasMeeting = values.meetingId.has_value();
    const std::optional<QString> degraded =
        values.degradedMessage && !values.degradedMessage->isEmpty() ? values.degradedMessage : std::nullopt;
    // During the user's pause the overlay carries the text instead of the degraded bar.
    const bool runs = hasMeeting && values.isRecording;
    // Without live transcription there is no speech link to report.
    m_topBar->setValues({values.isRecording, values.isMeetingPaused, values.startedAtMs,
                         values.isMeetingPaused ? std::nullopt : degraded, runs && !values.liveTranscriptionOff});
    m_cloudOffBar->setVisible(hasMeeting && values.liveTranscriptionOff);
    // The bar says it once: nothing under it waits for lines or speakers.
    m_finalPane->setLiveTranscriptionOff(values.liveTranscriptionOff);
    m_sidebar->setLiveTranscriptionOff(values.liveTranscriptionOff);
    if (!runs || values.isMeetingPaused || values.liveTranscriptionOff)
        m_draftPane->setHint(DraftPaneHint::none);
    else
        m_draftPane->setHint(values.isMicMuted ? DraftPaneHint::muted : DraftPaneHint::listening);
    m_sidebar->setMeetingId(values.meetingId);
    m_recordingNotice->setText(hasMeeting ? values.recordingNotice : std::nullopt);
    m_actionRow->setValues({values.isRecording, values.isMeetingPaused, values.isMicMuted});
    m_actionRow->setVisible(hasMeeting && !values.busy);

    const bool overlay = values.isMeetingPaused && hasMeeting && !values.busy;
    m_overlay->setValues(degraded, hasMeeting);
    // Nothing under the scrim takes a key or a click, shortcuts included.
    m_under->setEnabled(!overlay);
    m_overlay->setVisible(overlay);
    if (overlay)
        m_overlay->raise();
    place();
}

void MeetingContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void MeetingContent::place()
{
    m_overlay->setGeometry(rect());
    m_actionRow->adjustSize();
    const QSize size = m_actionRow->sizeHint();
    // The corner of the transcript column, left of the fixed-width sidebar.
    const int right = width() - m_sidebar->width() - kActionRowMargin;
    const int bottom = height() - kActionRowMargin;
    m_actionRow->setGeometry(right - size.width(), bottom - size.height(), size.width(), size.height());
    m_actionRow->raise();
    // The drafts and their hint stay left of the row instead of under it;
    // where that leaves them too narrow to read (a small window, a large
    // scale), they go above the row at the column's full width.
    const bool row = m_actionRow->isVisibleTo(this);
    const int beside = size.width() + 2 * kActionRowMargin;
    const int columnWidth = width() - m_sidebar->width();
    if (!row || columnWidth - beside >= m_draftPane->readableWidth()) {
        m_draftArea->setFixedHeight(kDraftAreaHeight);
        m_draftArea->layout()->setContentsMargins(0, 0, row ? beside : 0, 0);
    } else {
        const int below = size.height() + 2 * kActionRowMargin;
        m_draftArea->setFixedHeight(kDraftAreaHeight + below);
        m_draftArea->layout()->setContentsMargins(0, 0, 0, below);
    }
}

} // namespace cf
