#pragma once

namespace cfcore {

// How the text of a stretch without a transcript begins: the stretch's
// place holder, never something the meeting said. The import writes it;
// the note generation knows such a line by it.
inline constexpr char kSimulatedTranscriptMark[] = "〔模拟转写〕";

} // namespace cfcore
