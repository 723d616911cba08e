#pragma once

#include <vector>

#include <QString>

#include "models/docx_document.h"

namespace paperloom {

// A small, line-based subset of Markdown as meeting notes use it: three
// heading levels, bullet and numbered items and double-asterisk bold spans.
// Every other line is an ordinary paragraph whose characters stay unchanged.
DocxDocument markdownToDocx(const QString &markdown);

// Splits one line into plain and bold runs at double-asterisk spans.
std::vector<DocxRun> parseInlineRuns(const QString &line);

// Replaces every double-asterisk span by its inner text.
QString stripMarkdownInline(const QString &text);

} // namespace paperloom
