/*
 * Keeps, per meeting id, the failure text of that meeting's last note generation: note folds each
 * meeting-state event into the table and failureOf reads it back. A generating event, or an ended
 * event without a declared failure, clears the entry, so only the latest outcome of each meeting
 * counts.
 */
#include "core/session/note_generation_failures.h"

#include "core/errors/user_text.h"

namespace cf {

void NoteGenerationFailures::note(const MeetingState& event)
{
    // An event with no id, or an empty one, cannot be keyed and changes nothing.
    if (!event.meetingId || event.meetingId->isEmpty())
        return;
    switch (event.status) {
    case MeetingStateStatus::generating:
        m_failures.remove(*event.meetingId);
        return;
    case MeetingStateStatus::ended:
        // An ended event with a failure overwrites any earlier text for the meeting; one without a
        // failure drops it.
        if (const std::optional<QString> failure = noteGenerationFailureOf(event))
            m_failures.insert(*event.meetingId, *failure);
        else
            m_failures.remove(*event.meetingId);
        return;
    // Every other status leaves the entry as it was.
    default:
        return;
    }
}

void NoteGenerationFailures::forget(const QString& meetingId)
{
    m_failures.remove(meetingId);
}

std::optional<QString> NoteGenerationFailures::failureOf(const QString& meetingId) const
{
    const auto found = m_failures.constFind(meetingId);
    if (found == m_failures.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> noteGenerationFailureOf(const MeetingState& event)
{
    if (event.status != MeetingStateStatus::ended || !event.message || event.message->isEmpty())
        return std::nullopt;
    // The end's own message (the pause timeout's) is no declared text.
    if (!declaredUserText(*event.message))
        return std::nullopt;
    return event.message;
}

const Provider<std::shared_ptr<NoteGenerationFailures>>
    noteGenerationFailuresProvider("noteGenerationFailuresProvider",
                                   [](Ref) { return std::make_shared<NoteGenerationFailures>(); });

} // namespace cf
