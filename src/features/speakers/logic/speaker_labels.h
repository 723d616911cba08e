#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "features/speakers/logic/speaker_entry.h"

namespace cf {

// What a speaker row shows. `position` is the entry's 0-based place in the
// list shown, so the default names count by place, not by speaker id.

// A label that is present and not empty.
bool isSpeakerNamed(const SpeakerEntry& entry);
// The label when present (also when empty), else "发言人 <position + 1>".
QString speakerCaption(const SpeakerEntry& entry, int position);
// The label's first code point when named (a surrogate pair stays whole),
// else position + 1.
QString speakerAvatarText(const SpeakerEntry& entry, int position);
// The core numbers only identified speakers; -1 and below can not be named.
bool isSpeakerNameable(int speakerId);
// The label to store for what was typed in a name field: trimmed, none
// when nothing is left.
std::optional<QString> speakerLabelFromField(const QString& typed);

// The "sp_cnt" dimension of "speaker_labeled" for the number of named
// speakers: "1", "2", "3_5", "gt_5"; none below one.
std::optional<QString> speakerCountBucket(int namedCount);
// Entries whose label, trimmed, is not empty.
int namedSpeakerCount(const QList<SpeakerEntry>& speakers);

} // namespace cf
