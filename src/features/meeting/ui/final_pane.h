#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "core/transcript/transcript_controller.h"
#include "features/meeting/logic/live_meeting_feeds.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace cf {

class FinalListModel;
class FinalPaneView;

// The settled lines of the live transcript: time, speaker and text, one
// painted row per line. Follows the newest line while the user stays near
// the bottom, flashes lines that arrive live, and lets the user star a line
// as a key segment.
class FinalPane final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FinalPane)

public:
    // Stores a line's star; false when the core could not store it.
    using KeyToggle = std::function<QCoro::Task<bool>(QString segmentId)>;

    FinalPane(std::shared_ptr<const LiveMeetingFeeds> feeds, KeyToggle keyToggle, QWidget* parent = nullptr);
    ~FinalPane() override;

    FinalListModel* model() const { return m_model; }
    FinalPaneView* listView() const { return m_view; }
    // New lines scroll into view; when false, "回到底部" is shown.
    bool isFollowingBottom() const { return m_following; }
    bool isScrollAnimating() const;
    // A meeting held without live transcription has no lines to wait for:
    // the empty pane says nothing (the page says why).
    void setLiveTranscriptionOff(bool off);

    // Flips the line's star at once and saves it in the core; a failed save
    // puts the star back and says so. Completes when the core has answered.
    QCoro::Task<void> toggleKey(QString segmentId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class PendingScroll { none, animate, jump };

    void render(const TranscriptSegmentList& finals);
    void scheduleScroll(PendingScroll scroll);
    void performScroll();
    void scrollToBottom(bool animated);
    void keepAtBottomLater();
    void onScrolled(int value);
    void markUserScrolling();
    void setFollowing(bool following);
    void placeScrollButton();

    std::shared_ptr<const LiveMeetingFeeds> m_feeds;
    KeyToggle m_toggleKey;
    FinalListModel* m_model = nullptr;
    FinalPaneView* m_view = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_scrollButton = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
    QTimer m_userScrollIdle;
    TranscriptSegmentList m_shownFinals;
    qsizetype m_lastCount = 0;
    bool m_following = true;
    bool m_liveTranscriptionOff = false;
    bool m_userScrolling = false;
    bool m_keepAtBottomQueued = false;
    PendingScroll m_pendingScroll = PendingScroll::none;
};

} // namespace cf
