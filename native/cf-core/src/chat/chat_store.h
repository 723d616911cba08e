#pragma once

// The account database's question-answering tables: the topics of the Q&A
// page and the messages of every session (a topic id or a meeting id).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "common/database.h"

namespace cfcore {

inline constexpr char kNewTopicTitle[] = "新对话";
inline constexpr char kUserRole[] = "user";
inline constexpr char kAssistantRole[] = "assistant";

std::string createTopic(const Database& db, std::int64_t nowMs);
bool topicExists(const Database& db, const std::string& topicId);
// By last message, newest first; a topic without messages by its creation.
std::vector<ChatTopic> listTopics(const Database& db);
// false when there is no such topic.
bool renameTopic(const Database& db, const std::string& topicId, const std::string& title, std::int64_t nowMs);
bool deleteTopic(const Database& db, const std::string& topicId);

// Stores a message of `sessionId` and, for a topic, moves its last-message
// time; a topic still called "新对话" takes its first question's beginning
// as its title, an answer gives the topic its preview.
void appendMessage(const Database& db, const std::string& sessionId, const std::string& role,
                   const std::string& content, std::int64_t nowMs);
// The newest `limit` messages, oldest first.
std::vector<ChatMessage> historyOf(const Database& db, const std::string& sessionId, std::int64_t limit);

// `text` without the spaces, tabs and line ends around it.
std::string trimmed(const std::string& text);
// The first `count` code points of `text`.
std::string firstCodePoints(const std::string& text, std::size_t count);
std::size_t codePointCount(const std::string& text);
// The title a topic takes from its first question.
std::string titleFromQuestion(const std::string& question);
// The first non-empty line of an answer, without its Markdown marks.
std::string previewOfAnswer(const std::string& answer);

} // namespace cfcore
