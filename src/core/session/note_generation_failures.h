#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QString>

#include "native/generated/core_types.h"
#include "platform/state/providers.h"

namespace cf {

// Why the last note generation of a meeting made no note, as the core tells
// it in the ended event that closes the generation: the one the core starts
// when a meeting ends has no caller to answer, so the post-meeting page,
// whether it is open then or opens later, asks here. A generating event (a
// new attempt), an ended event without a failure or a new attempt asked for
// by the user forgets it. Kept for the run: a generation that a full disk
// stopped is started again when the account opens next. Meeting ids are
// unique across accounts: one holder serves them all.
class NoteGenerationFailures final {
public:
    void note(const MeetingState& event);
    void forget(const QString& meetingId);
    std::optional<QString> failureOf(const QString& meetingId) const;

private:
    QHash<QString, QString> m_failures;
};

// The reason an ended event gives for a generation that made no note: its
// message, when that is one of the declared user texts (the end's own
// message, such as the pause timeout's, is none).
std::optional<QString> noteGenerationFailureOf(const MeetingState& event);

// Fed by the meeting controller's listener, which subscribes first.
extern const Provider<std::shared_ptr<NoteGenerationFailures>> noteGenerationFailuresProvider;

} // namespace cf
