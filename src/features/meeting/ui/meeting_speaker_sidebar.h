#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "core/errors/result.h"
#include "features/meeting/logic/live_meeting_feeds.h"
#include "features/speakers/logic/speaker_entry.h"
#include "features/speakers/ui/speaker_name_texts.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace cf {

class SpeakerLabelTile;
class SpeakerNameText;
class SpeakerNaming;

// The right-hand column of a shown meeting, where the user names the
// speakers while the meeting runs. Shows the speakers of its feeds;
// the name fields' texts are kept per speaker id for as long as the speaker
// is listed, so a rebuild never loses what was typed.
class MeetingSpeakerSidebar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingSpeakerSidebar)

public:
    // Stores a speaker's name (none clears it) in the core.
    using Labeller = std::function<QCoro::Task<Result<void>>(QString meetingId, int speakerId,
                                                             std::optional<QString> label)>;

    MeetingSpeakerSidebar(std::shared_ptr<const LiveMeetingFeeds> feeds, Labeller labeller, QWidget* parent = nullptr);
    ~MeetingSpeakerSidebar() override;

    // Another meeting drops every name field's text.
    void setMeetingId(const std::optional<QString>& meetingId);
    const std::optional<QString>& meetingId() const { return m_meetingId; }
    // A meeting held without live transcription detects no speakers: the
    // sidebar promises none (the page says why).
    void setLiveTranscriptionOff(bool off);

    // Each completes when the core has answered; an answer arriving after
    // the sidebar has gone is dropped.
    QCoro::Task<void> saveLabel(int speakerId);
    QCoro::Task<void> deleteLabel(int speakerId);

    // The name field's text of a listed speaker; null when it has none.
    SpeakerNameText* nameText(int speakerId) const;

private:
    struct Row {
        QPointer<SpeakerLabelTile> tile;
        int position = 0;
    };

    QWidget* buildListPage();
    void render();
    void renderList(const QList<SpeakerEntry>& speakers);
    // The name field of `speakerId`'s row or of the first row after it that
    // has one; the focus stays where it is when none has.
    void dropAllRows();
    void releaseUnlisted();

    std::shared_ptr<const LiveMeetingFeeds> m_feeds;
    SpeakerNaming* m_naming = nullptr;
    std::optional<QString> m_meetingId;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_placeholder = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_untranscribed = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::map<int, Row> m_tiles;
    SpeakerNameTexts m_nameTexts{this};
    bool m_releaseQueued = false;
    bool m_liveTranscriptionOff = false;
};

} // namespace cf
