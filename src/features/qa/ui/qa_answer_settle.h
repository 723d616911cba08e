#pragma once

#include <QChar>
#include <QList>
#include <QString>

namespace cf {

// Finds where a growing Markdown text may be cut so that what lies before
// the cut renders the same on its own: the start of an unindented line
// after a blank line, outside fenced code, that does not go on an ordered
// list (a list cut in two would number its second part from 1 again).
// Each call reads only what was added since the last one.
struct MarkdownSettledScan {
    qsizetype scanned = 0; // start of the first line not yet complete
    qsizetype lastCut = 0;
    // Every cut found, in order; the last one is lastCut.
    QList<qsizetype> cuts;
    bool previousBlank = false;
    QChar fenceChar;
    qsizetype fenceLength = 0;

    void advance(const QString& text);
};

// A streaming answer is shown at most once per frame, and a burst of text
// a few paragraphs per frame rather than in one long frame.
inline constexpr int kAnswerFrameMs = 16;
// About what the Markdown body lays out in a few milliseconds.
inline constexpr qsizetype kAnswerCharactersPerFrame = 2000;
// Follows the text of an answer while it streams.
inline QString answerCursorGlyph()
{
    return QStringLiteral("▍");
}

} // namespace cf
