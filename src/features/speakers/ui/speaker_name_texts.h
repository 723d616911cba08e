#pragma once

#include <map>

#include <QList>
#include <QPointer>

#include "features/speakers/logic/speaker_entry.h"

class QObject;

namespace cf {

class SpeakerNameText;

// The name field texts of the listed speakers, by speaker id, so that what
// was typed survives a rebuild of the rows. The texts are children of the
// owner given.
class SpeakerNameTexts final {
public:
    explicit SpeakerNameTexts(QObject* owner)
        : m_owner(owner)
    {
    }

    // Null when the speaker has none.
    SpeakerNameText* find(int speakerId) const;
    // The entry's text, made from its label the first time.
    SpeakerNameText* forEntry(const SpeakerEntry& entry);
    // Lets go of the texts of the speakers not in `listed`.
    void keepOnly(const QList<SpeakerEntry>& listed);
    void clear();

private:
    QObject* m_owner;
    std::map<int, QPointer<SpeakerNameText>> m_texts;
};

} // namespace cf
