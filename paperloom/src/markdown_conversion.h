#pragma once

#include <vector>

#include <QString>

#include "models/docx_document.h"

namespace paperloom {

// A small, line-based subset of Markdown as meeting notes use it: three
// heading levels, bullet and numbered items and double-asterisk bold spans.
// Headings and list items are one plain run each (a list item's bold spans
// give their inner text); only ordinary paragraphs have bold runs. Every
// other line is an ordinary paragraph whose characters stay unchanged,
// except that a backslash before ASCII punctuation stands for that character
// (the notes escape what a transcript says so it never reads as Markdown).
DocxDocument markdownToDocx(const QString &markdown);

// Splits one line into plain and bold runs at double-asterisk spans; an
// escaped asterisk opens or closes none.
std::vector<DocxRun> parseInlineRuns(const QString &line);

// Replaces every double-asterisk span by its inner text and reads the escapes.
QString stripMarkdownInline(const QString &text);

} // namespace paperloom
