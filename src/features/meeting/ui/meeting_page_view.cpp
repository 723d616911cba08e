/*
 * Stacks the meeting page's three bodies (entry error, starting view and meeting content) in one
 * QStackedLayout and brings one to the front in setValues. The content gets its values on every
 * call, even while hidden, so it is current when it comes forward.
 */
#include "features/meeting/ui/meeting_page_view.h"

#include <utility>

#include <QStackedLayout>

#include "features/meeting/ui/meeting_entry_error_view.h"
#include "features/meeting/ui/meeting_starting_view.h"

namespace cf {

MeetingPageView::MeetingPageView(std::shared_ptr<const LiveMeetingFeeds> feeds, MeetingPageViewActions actions,
                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-page-view"));
    m_views = new QStackedLayout(this);
    m_error = new MeetingEntryErrorView(std::move(actions.back), this);
    m_starting = new MeetingStartingView(std::move(actions.cancelStart), this);
    m_content = new MeetingContent(std::move(feeds), std::move(actions.content), this);
    m_views->addWidget(m_error);
    m_views->addWidget(m_starting);
    m_views->addWidget(m_content);
    // Applies default values, with no error and not starting, so the content page is in front from
    // the start.
    setValues({});
}

void MeetingPageView::setValues(const MeetingPageViewValues& values)
{
    m_content->setValues(values.content);
    // An entry error wins over starting: with both set, only the error shows and the status text
    // is not touched.
    if (values.entryError) {
        m_error->setErrorText(*values.entryError);
        m_views->setCurrentWidget(m_error);
    } else if (values.starting) {
        m_starting->setStatusText(values.statusText);
        m_views->setCurrentWidget(m_starting);
    } else {
        m_views->setCurrentWidget(m_content);
    }
}

} // namespace cf
