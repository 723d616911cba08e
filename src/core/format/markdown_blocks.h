#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace cf {

// Splits Markdown text at blank lines outside code fences into blocks that
// Qt's reader turns into the same document pieces alone as within the whole
// text, so that a view can read again only the blocks that changed. Where in doubt, lines stay with the block before
// them: an indented line may continue a list item or be code, and a list item after a blank line may belong to the list
// before it. Nothing when blocks depend on each other through link reference definitions or list items that are empty
// or open with another block, when the text starts with a rule or with a code block that starts with a blank line, or
// when it ends a line with a carriage return alone.
std::optional<QStringList> splitMarkdownBlocks(const QString& markdown);

} // namespace cf
