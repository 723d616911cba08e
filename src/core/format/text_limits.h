#pragma once

// The longest text of each kind that the core stores, in code points, as
// the core holds them; the fields hold the user to the same figures so that
// the core's refusal is seldom met.

#include <QString>

namespace cf {

inline constexpr int kSegmentTextMaxRunes = 5'000;
inline constexpr int kNoteMaxRunes = 200'000;
inline constexpr int kSpeakerLabelMaxRunes = 50;
// A meeting's title and agenda on the pre-meeting and import forms.
inline constexpr int kFormTitleMaxRunes = 100;
inline constexpr int kFormAgendaMaxRunes = 500;
// One participant's role on those forms.
inline constexpr int kParticipantRoleMaxRunes = 50;
// A question to the meetings' assistant.
inline constexpr int kRagQuestionMaxRunes = 2'000;

// Why a note beyond kNoteMaxRunes is not saved, worded as the core words it.
QString noteTooLongMessage();

} // namespace cf
