#pragma once

namespace cf {

// How the post-meeting page places its side panel for a content width (the
// window less the application sidebar) and a body area width.
struct PostMeetingSidePanelLayout {
    // The panel covers the whole body area instead of sitting beside it.
    bool covers = false;
    // The panel's width beside the body; the body area's width when covering.
    int width = 0;

    bool operator==(const PostMeetingSidePanelLayout&) const = default;
};

inline constexpr int kPostMeetingPanelBesideFrom = 1080;
inline constexpr int kPostMeetingPanelMinWidth = 360;
inline constexpr int kPostMeetingPanelMaxWidth = 600;
inline constexpr int kNoteEditorSideBySideFrom = 1440;

PostMeetingSidePanelLayout postMeetingSidePanelLayout(int contentWidth, int bodyAreaWidth);

// The note editor and its preview share the row from this editor width on;
// below it a switch shows one of them.
bool noteEditorPreviewSideBySide(int editorWidth);

} // namespace cf
