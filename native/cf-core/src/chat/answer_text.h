#pragma once

// What the stand-in answers with: an honest extract of the hits, the hits
// frame, and the answer cut into stream items.

#include <string>
#include <vector>

#include "chat/meeting_search.h"

namespace cfcore {

inline constexpr char kThinkingFrame[] = "[THINKING]";
inline constexpr char kDoneFrame[] = "[DONE]";
inline constexpr char kNotFoundAnswer[] = "未在会议记录中找到相关内容，可以换个说法再问。";
inline constexpr std::size_t kMaxChunkCodePoints = 5;

// "根据会议记录，相关内容如下：", a bullet per hit with its citation number,
// and the note that this is a local extract; the not-found text without hits.
std::string extractAnswer(const std::vector<SearchHit>& hits);
// "[HITS: <one line of JSON>]".
std::string hitsFrame(const std::vector<SearchHit>& hits);
// What the history keeps of an answer: its text and, on a last line of
// its own, the hits frame it cited, so that a restored answer shows its
// citations again. Without hits, the text alone.
std::string storedAnswer(const std::string& answer, const std::vector<SearchHit>& hits);
// "[ERROR: <code>|<detail>]", the detail on one line.
std::string errorFrame(const std::string& code, const std::string& detail);
// The marker stored in place of an answer that failed.
std::string failureMarker(const std::string& reason);

// Pieces of at most `maxCodePoints` whole code points, in order; none is
// empty and none reads as a control frame.
std::vector<std::string> answerChunks(const std::string& text, std::size_t maxCodePoints = kMaxChunkCodePoints);
// Whether the application would take `item` for a control frame, not text.
bool readsAsControlFrame(const std::string& item);

} // namespace cfcore
