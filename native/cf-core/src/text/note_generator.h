#pragma once

// The local note of a meeting, made from its finals without any service:
// the most central sentences as its points (a TextRank over the
// sentences), what the dialogue decided, and the to-dos it gave out with
// their owner, deadline and priority where the dialogue names them.
// Deterministic for one request; no state, safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A note names its speakers by their caption.
#include "text/speaker_caption.h"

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
    // The meeting's hotwords and work terms, and the text of its reference
    // materials: lines that speak of them are what the meeting was about.
    std::vector<std::string> terms;
    std::string materials;
    // The title when neither the agenda nor the dialogue gives one (an
    // import's file name); may be empty.
    std::string fallbackTitle;
    std::vector<NoteLine> lines;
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

// What the words of one to-do name as the dialogue would name them: the
// owner ("由王磊负责", "王磊负责…"), the deadline ("下周三前完成", "截止
// 12月20日"), relative days dated from the local day of `dayMs`, and the
// priority ("高优先级"). The text stays empty; "待定" for an owner or a
// deadline not named, and for an owner named only by a pronoun.
NoteActionItem dutyNamedIn(std::u32string_view text, std::int64_t dayMs);

// The note with its heading naming `newTitle` where it named `oldTitle` (a
// blank title is named "无标题会议"), and its speaker names and to-do
// owners `newCaption` where they were `oldCaption`. What the user wrote
// differently stays as it is; nothing when nothing matched.
std::optional<std::string> retitledNote(const std::string& markdown, const std::string& oldTitle,
                                        const std::string& newTitle);
std::optional<std::string> relabelledNote(const std::string& markdown, const std::string& oldCaption,
                                          const std::string& newCaption);

} // namespace cfcore
