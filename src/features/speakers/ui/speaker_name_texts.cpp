/*
 * Keeps speaker id to text pairs as QPointers to objects owned by m_owner; forEntry makes one when
 * needed, and keepOnly deletes the rest later.
 */
#include "features/speakers/ui/speaker_name_texts.h"

#include <set>

#include "features/speakers/ui/speaker_label_tile.h"

namespace cf {

SpeakerNameText* SpeakerNameTexts::find(int speakerId) const
{
    const auto found = m_texts.find(speakerId);
    return found == m_texts.end() ? nullptr : found->second.data();
}

SpeakerNameText* SpeakerNameTexts::forEntry(const SpeakerEntry& entry)
{
    QPointer<SpeakerNameText>& text = m_texts[entry.speakerId];
    // operator[] inserts a null pointer for a new id; a null entry, new or already deleted, gets a
    // fresh text.
    if (!text)
        text = new SpeakerNameText(entry.label.value_or(QString()), m_owner);
    return text;
}

void SpeakerNameTexts::keepOnly(const QList<SpeakerEntry>& listed)
{
    std::set<int> ids;
    for (const SpeakerEntry& entry : listed)
        ids.insert(entry.speakerId);
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (ids.count(it->first) != 0) {
            ++it;
            continue;
        }
        if (it->second)
            it->second->deleteLater();
        it = m_texts.erase(it);
    }
}

void SpeakerNameTexts::clear()
{
    keepOnly({});
}

} // namespace cf
