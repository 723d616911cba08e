#pragma once

// The account database's notes, the open action items taken from them
// and the share links of notes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cfcore/generated/core_types.h"
#include "common/database.h"
#include "text/note_generator.h"

namespace cfcore {

std::optional<MeetingNote> findNote(const Database& db, const std::string& meetingId);
bool hasStoredNote(const Database& db, const std::string& meetingId);
void writeNote(const Database& db, const MeetingNote& note);

// The meeting's action items become `items`, in their order. An item
// whose text, owner and deadline it had before keeps its creation time.
void replaceActionItems(const Database& db, const std::string& meetingId, const std::vector<NoteActionItem>& items,
                        std::int64_t nowMs);
// The meeting's action items in their note's order.
std::vector<NoteActionItem> actionItemsOf(const Database& db, const std::string& meetingId);
// Of every meeting, the newest meeting's first, each in its note's order.
std::vector<ActionItemRow> openActionItems(const Database& db);
// The meeting's open action items owned by `oldOwner` are owned by `newOwner`.
void renameActionItemOwner(const Database& db, const std::string& meetingId, const std::string& oldOwner,
                           const std::string& newOwner);

// A generation under way, kept until it has finished: one the process did
// not live to finish is found again at the next open.
struct PendingNoteGeneration {
    std::string meetingId;
    std::string style;
};
void markNoteGenerating(const Database& db, const std::string& meetingId, const std::string& style, std::int64_t nowMs);
void clearNoteGenerating(const Database& db, const std::string& meetingId);
std::vector<PendingNoteGeneration> pendingNoteGenerations(const Database& db);

struct NoteShareRow {
    std::string tokenHash;
    std::string meetingId;
    std::string passwordHash;
    std::int64_t createdAtMs = 0;
    std::int64_t expiresAtMs = 0;
};
void insertNoteShare(const Database& db, const NoteShareRow& share);
// Every share of the open account, when the account is removed.
void deleteAllNoteShares(const Database& db);

} // namespace cfcore
