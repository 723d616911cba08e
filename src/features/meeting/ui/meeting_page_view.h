#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QWidget>

#include "features/meeting/ui/meeting_page_content.h"

class QStackedLayout;

namespace cf {

class MeetingEntryErrorView;
class MeetingStartingView;

// Everything the meeting page draws from: the page's own state and the
// parts of the live meeting it shows.
struct MeetingPageViewValues {
    std::optional<QString> entryError;
    bool starting = false;
    QString statusText;
    MeetingContentValues content;

    friend bool operator==(const MeetingPageViewValues&, const MeetingPageViewValues&) = default;
};

struct MeetingPageViewActions {
    // The entry error's "返回会议列表".
    std::function<void()> back;
    // The starting view's "取消".
    std::function<void()> cancelStart;
    MeetingContentActions content;
};

// The body of the meeting page: the entry error, the starting view or the
// meeting, in that order of precedence.
class MeetingPageView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPageView)

public:
    MeetingPageView(std::shared_ptr<const LiveMeetingFeeds> feeds, MeetingPageViewActions actions,
                    QWidget* parent = nullptr);

    void setValues(const MeetingPageViewValues& values);

private:
    QStackedLayout* m_views = nullptr;
    MeetingEntryErrorView* m_error = nullptr;
    MeetingStartingView* m_starting = nullptr;
    MeetingContent* m_content = nullptr;
};

} // namespace cf
