/*
 * Derives the post-meeting side panel's placement, and whether the note editor and its preview sit
 * side by side, from widths.
 */
#include "features/postmeeting/logic/postmeeting_layout.h"

#include <algorithm>

namespace cf {

PostMeetingSidePanelLayout postMeetingSidePanelLayout(int contentWidth, int bodyAreaWidth)
{
    if (contentWidth < kPostMeetingPanelBesideFrom)
        return {.covers = true, .width = std::max(0, bodyAreaWidth)};
    // Example: a body of 1500 gives 500; a body of 900 gives 300, which is raised to 360.
    return {.covers = false,
            .width = std::clamp(bodyAreaWidth / 3, kPostMeetingPanelMinWidth, kPostMeetingPanelMaxWidth)};
}

bool noteEditorPreviewSideBySide(int editorWidth)
{
    return editorWidth >= kNoteEditorSideBySideFrom;
}

} // namespace cf
