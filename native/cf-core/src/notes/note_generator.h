#pragma once

// The local note of a meeting, made from its finals without any service:
// the most central sentences as its points (a TextRank over the
// sentences), what the dialogue decided, and the to-dos it gave out with
// their owner, deadline and priority where the dialogue names them.
// Deterministic for one request; no state, safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cfcore {

// actionItems keeps the note short; detailed gives more points and decisions.
enum class NoteDepth { actionItems, detailed };

struct NoteLine {
    // The speaker's label as the note shows it.
    std::string speaker;
    std::string text;
};

struct NoteRequest {
    std::string title;
    std::optional<std::string> agenda;
    std::vector<NoteLine> lines;
    // What the meeting was prepared with (its agenda, the text of its
    // reference materials): a sentence that speaks of what they name is
    // more likely a point of the note, and so of its title.
    std::vector<std::string> background;
    NoteDepth depth = NoteDepth::actionItems;
    // Relative deadlines ("下周三前", "月底前") are dated from the local day
    // of this time (epoch ms).
    std::int64_t meetingStartMs = 0;
};

struct NoteActionItem {
    std::string text;
    // "待定" when the dialogue names nobody or no day.
    std::string owner;
    // "YYYY-MM-DD" when the day can be told, else "待定".
    std::string deadline;
    // "高", "中" or "低" when named, else empty.
    std::string priority;
};

struct GeneratedNote {
    // Empty when the lines hold nothing to summarise.
    std::string markdown;
    std::vector<NoteActionItem> actionItems;
    // A title for a meeting that has none; empty with an empty note.
    std::string suggestedTitle;
};

GeneratedNote generateMeetingNote(const NoteRequest& request);

} // namespace cfcore
