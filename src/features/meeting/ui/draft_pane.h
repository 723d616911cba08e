#pragma once

#include <memory>

#include <QList>
#include <QWidget>

#include "core/transcript/transcript_controller.h"
#include "features/meeting/logic/live_meeting_feeds.h"

class QLabel;

namespace cf {

class DraftListModel;
class DraftPaneView;

// What the pane says while no draft is open.
enum class DraftPaneHint {
    // No meeting runs: nothing is being heard.
    none,
    listening,
    muted,
};

// The drafts still being recognised, one painted row each, always scrolled
// to the newest.
class DraftPane final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DraftPane)

public:
    explicit DraftPane(std::shared_ptr<const LiveMeetingFeeds> feeds, QWidget* parent = nullptr);
    ~DraftPane() override;

    void setHint(DraftPaneHint hint);
    DraftPaneHint hint() const { return m_hint; }

    // The width the pane needs to show each of its hints whole; drafts wrap
    // to whatever width it has beyond that.
    int readableWidth() const;

    DraftListModel* model() const { return m_model; }
    DraftPaneView* listView() const { return m_view; }

    // (number of drafts × 100,000) + the UTF-16 length of the last draft's
    // text; 0 without drafts. The pane jumps to the bottom when it changes.
    static qint64 draftSignature(const QList<LiveTranscriptSegment>& drafts);

private:
    void render(const QList<LiveTranscriptSegment>& drafts);
    void jumpToBottom();

    std::shared_ptr<const LiveMeetingFeeds> m_feeds;
    DraftListModel* m_model = nullptr;
    DraftPaneView* m_view = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_emptyIcon = nullptr;
    DraftPaneHint m_hint = DraftPaneHint::listening;
    QList<LiveTranscriptSegment> m_shownDrafts;
    qint64 m_signature = 0;
    bool m_jumpQueued = false;
};

} // namespace cf
