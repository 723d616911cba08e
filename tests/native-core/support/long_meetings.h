#pragma once

// Long meetings for the note generation, as its benchmark and its test of
// unchanged output both use them.

#include <cstddef>

#include "text/note_generator.h"

namespace cfcore::test {

enum class MeetingText {
    // The stand-in dialogue said over and over, as the stand-in recogniser
    // gives it.
    dialogue,
    // The same, numbered so that every line differs.
    numbered,
    // Lines of words drawn at random from few characters.
    wordSalad,
};

// A meeting of `finals` lines titled "周会", started at `startMs`.
NoteRequest longMeeting(std::size_t finals, MeetingText kind, std::int64_t startMs);

} // namespace cfcore::test
