#pragma once

#include <cstddef>
#include <optional>

#include <QList>
#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// One speaker of the meeting being looked at: the core's number and the
// name the user gave it (none when unnamed).
struct SpeakerEntry {
    int speakerId = 0;
    std::optional<QString> label;

    static SpeakerEntry fromSpeaker(const Speaker& speaker);

    // "SpeakerEntry(speakerId: 3, label: 王总)"; "null" for no label.
    QString toString() const;

    friend bool operator==(const SpeakerEntry&, const SpeakerEntry&) = default;
};

std::size_t qHash(const SpeakerEntry& entry, std::size_t seed = 0) noexcept;

// The speakers shown, in the order they were loaded.
struct SpeakersViewState {
    QList<SpeakerEntry> speakers;

    // "SpeakersViewState(speakers: [SpeakerEntry(...), ...])".
    QString toString() const;

    friend bool operator==(const SpeakersViewState&, const SpeakersViewState&) = default;
};

} // namespace cf
