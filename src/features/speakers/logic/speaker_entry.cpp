/*
 * Turns a core Speaker into a list entry and prints entries and view states as text. It also
 * hashes an entry from the same fields its equality compares: id and label.
 */
#include "features/speakers/logic/speaker_entry.h"

#include <QHashFunctions>
#include <QStringList>

namespace cf {

SpeakerEntry SpeakerEntry::fromSpeaker(const Speaker& speaker)
{
    return SpeakerEntry{speaker.speakerId, speaker.label};
}

QString SpeakerEntry::toString() const
{
    return QStringLiteral("SpeakerEntry(speakerId: ") + QString::number(speakerId) + QStringLiteral(", label: ")
           + label.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

std::size_t qHash(const SpeakerEntry& entry, std::size_t seed) noexcept
{
    // The type's own seed keeps an entry apart from a bare (id, label) pair.
    constexpr std::size_t kTypeSeed = 0x5e3a'7c11u;
    // Hashing whether a label is present keeps an absent label apart from an empty one, which
    // equality also tells apart. The label's text is hashed only when it is present.
    seed = qHashMulti(seed, kTypeSeed, entry.speakerId, entry.label.has_value());
    return entry.label ? qHash(*entry.label, seed) : seed;
}

QString SpeakersViewState::toString() const
{
    QStringList entries;
    entries.reserve(speakers.size());
    for (const SpeakerEntry& entry : speakers)
        entries.push_back(entry.toString());
    return QStringLiteral("SpeakersViewState(speakers: [") + entries.join(QStringLiteral(", ")) + QStringLiteral("])");
}

} // namespace cf
