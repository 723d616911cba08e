#include "store/note_follow.h"

#include "store/note_store.h"
#include "text/note_generator.h"

namespace cfcore {

namespace {

void storeIfChanged(const Database& db, MeetingNote note, const std::optional<std::string>& content)
{
    if (!content)
        return;
    note.content = *content;
    writeNote(db, note);
}

} // namespace

void followMeetingRename(const Database& db, const std::string& meetingId, const std::string& oldTitle,
                         const std::string& newTitle)
{
    const std::optional<MeetingNote> note = findNote(db, meetingId);
    if (note)
        storeIfChanged(db, *note, retitledNote(note->content, oldTitle, newTitle));
}

void followSpeakerLabel(const Database& db, const std::string& meetingId, std::int32_t speakerId,
                        const std::optional<std::string>& oldLabel, const std::optional<std::string>& newLabel)
{
    const std::string oldCaption = speakerCaption(speakerId, oldLabel);
    const std::string newCaption = speakerCaption(speakerId, newLabel);
    const std::optional<MeetingNote> note = findNote(db, meetingId);
    if (!note)
        return;
    storeIfChanged(db, *note, relabelledNote(note->content, oldCaption, newCaption));
    // The to-do list shows the items, not the note: an item the note gave to
    // the old caption follows it as the note's "负责人" does.
    if (oldCaption != newCaption)
        renameActionItemOwner(db, meetingId, oldCaption, newCaption);
}

} // namespace cfcore
