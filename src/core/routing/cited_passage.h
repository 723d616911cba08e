#pragma once

#include <QString>

namespace cf {

// The route argument of "/postmeeting/<id>" when a citation of an answer
// opens the meeting: the page shows and marks the cited line. A transcript
// segment is named by its id; a line of the note by its text.
struct CitedPassage {
    QString segmentId;
    QString text;

    bool operator==(const CitedPassage&) const = default;
};

} // namespace cf
