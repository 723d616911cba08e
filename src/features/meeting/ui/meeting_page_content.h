#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "core/errors/result.h"
#include "features/meeting/logic/live_meeting_feeds.h"

namespace cf {

class AppNoticeStrip;
class DraftPane;
class FinalPane;
class MeetingActionRow;
class MeetingPausedOverlay;
class MeetingSpeakerSidebar;
class MeetingTopBar;

struct MeetingContentValues {
    std::optional<QString> meetingId;
    bool busy = false;
    bool isRecording = false;
    bool isMeetingPaused = false;
    bool isMicMuted = false;
    std::optional<QString> degradedMessage;
    std::optional<qint64> startedAtMs;
    // Why the audio stopped being recorded; the meeting goes on.
    std::optional<QString> recordingNotice;
    // The cloud features are off: no speech link, no drafts, a notice.
    bool liveTranscriptionOff = false;

    friend bool operator==(const MeetingContentValues&, const MeetingContentValues&) = default;
};

struct MeetingContentActions {
    std::function<void()> end;
    std::function<void()> pause;
    std::function<void()> toggleMic;
    std::function<void()> reconnect;
    // Resumes the shown meeting; offered only once the page holds one.
    std::function<void()> resume;
    // "去设置" of the notice that live transcription is off.
    std::function<void()> openCloudSettings;
    // The star of a final line; false when the core could not store it.
    std::function<QCoro::Task<bool>(QString segmentId)> toggleKey;
    // A speaker's name stored in the core.
    std::function<QCoro::Task<Result<void>>(QString meetingId, int speakerId, std::optional<QString> label)>
        labelSpeaker;
};

// The shown meeting: the top bar, the final and draft panes and the speaker
// sidebar in a row, with the floating action row and the paused overlay
// over it.
class MeetingContent final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingContent)

public:
    MeetingContent(std::shared_ptr<const LiveMeetingFeeds> feeds, MeetingContentActions actions,
                   QWidget* parent = nullptr);

    void setValues(const MeetingContentValues& values);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    MeetingContentValues m_values;
    QWidget* m_under = nullptr;
    QWidget* m_transcript = nullptr;
    QWidget* m_draftArea = nullptr;
    DraftPane* m_draftPane = nullptr;
    MeetingTopBar* m_topBar = nullptr;
    AppNoticeStrip* m_recordingNotice = nullptr;
    AppNoticeStrip* m_cloudOffBar = nullptr;
    FinalPane* m_finalPane = nullptr;
    MeetingSpeakerSidebar* m_sidebar = nullptr;
    MeetingActionRow* m_actionRow = nullptr;
    MeetingPausedOverlay* m_overlay = nullptr;
};

} // namespace cf
