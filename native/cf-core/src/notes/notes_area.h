#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"
#include "meetings/meeting_engine.h"
#include "text/note_generator.h"

namespace cfcore {

// Meeting notes, made here without any service: generated when a meeting
// ends (while cloud features are on) and on request, saved, exported,
// shared by a link kept on this computer, and the open action items they
// gave. A generation runs on a thread of its own; meanwhile its meeting
// reports it, a second one for it is refused and so is a switch of
// account. Its end is told by an ended event of its meeting, whose message,
// when the generation made no note, is why: always a declared user text.
class NotesArea final : public NotesHandlers {
public:
    NotesArea(CoreContext& context, MeetingEngine& engine);

    void hasNote(Call<bool> call, HasNoteArgs args) override;
    void isNoteGenerating(Call<bool> call, IsNoteGeneratingArgs args) override;
    void noteExport(Call<std::string> call, NoteExportArgs args) override;
    void noteSave(Call<void> call, NoteSaveArgs args) override;
    void regenerateNote(Call<cfcore::MeetingNote> call, RegenerateNoteArgs args) override;
    void shareNote(Call<cfcore::ShareNoteResponse> call, ShareNoteArgs args) override;
    void listOpenActionItems(Call<std::vector<cfcore::ActionItemRow>> call, ListOpenActionItemsArgs args) override;

private:
    struct Generation;

    // Starts generating the meeting's note and tells the meeting's state
    // stream; false when the meeting has no transcript to make one from.
    bool startGeneration(const std::string& meetingId, NoteDepth depth, std::optional<std::string> endedMessage,
                         std::optional<Call<cfcore::MeetingNote>> call);
    void finishGeneration(Generation& generation, const GeneratedNote& note, std::optional<std::string> failure);
    // Starts again what an earlier process of this account was generating
    // when it ended (killed, crashed, powered off) while cloud features are
    // on; without them the page offers the generation itself.
    void resumeInterruptedGenerations();
    cfcore::MeetingNote storeGenerated(const Generation& generation, const GeneratedNote& note);

    CoreContext& m_context;
    MeetingEngine& m_engine;
    std::set<std::string> m_generating;
};

} // namespace cfcore
