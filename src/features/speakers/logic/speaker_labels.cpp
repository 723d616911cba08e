/*
 * Pure helpers: what a speaker row shows, whether an id can be named, which label a typed name
 * stores, and the statistics bucket for the number of named speakers.
 */
#include "features/speakers/logic/speaker_labels.h"

#include <algorithm>

namespace cf {

bool isSpeakerNamed(const SpeakerEntry& entry)
{
    return entry.label && !entry.label->isEmpty();
}

QString speakerCaption(const SpeakerEntry& entry, int position)
{
    if (entry.label)
        return *entry.label;
    return QStringLiteral("发言人 ") + QString::number(position + 1);
}

QString speakerAvatarText(const SpeakerEntry& entry, int position)
{
    if (!isSpeakerNamed(entry))
        return QString::number(position + 1);
    const QString& label = *entry.label;
    // QString counts UTF-16 units, so a name that starts with a character outside the basic plane
    // uses two units, and left(1) would split it.
    const bool pair = label.size() >= 2 && label.at(0).isHighSurrogate() && label.at(1).isLowSurrogate();
    return label.left(pair ? 2 : 1);
}

bool isSpeakerNameable(int speakerId)
{
    return speakerId >= 0;
}

std::optional<QString> speakerLabelFromField(const QString& typed)
{
    const QString label = typed.trimmed();
    return label.isEmpty() ? std::nullopt : std::optional<QString>(label);
}

std::optional<QString> speakerCountBucket(int namedCount)
{
    if (namedCount < 1)
        return std::nullopt;
    if (namedCount == 1)
        return QStringLiteral("1");
    if (namedCount == 2)
        return QStringLiteral("2");
    if (namedCount <= 5)
        return QStringLiteral("3_5");
    return QStringLiteral("gt_5");
}

int namedSpeakerCount(const QList<SpeakerEntry>& speakers)
{
    return static_cast<int>(std::count_if(speakers.begin(), speakers.end(), [](const SpeakerEntry& entry) {
        // Unlike isSpeakerNamed, this trims first, so a label of only spaces is not counted.
        return entry.label && !entry.label->trimmed().isEmpty();
    }));
}

} // namespace cf
