#pragma once

#include <string>
#include <string_view>

namespace cfcore::convert {

// The text of an Office Open XML file as Markdown. Each throws
// ConversionFailure when the file is not one of its kind or is damaged.

// Paragraphs, headings ("#" by heading level), list items (with the
// numbers the document shows, "1. ", "一、", else "- ") and tables.
std::string docxToMarkdown(std::string_view bytes);
// A "## " heading per slide (its title), then the slide's text and tables.
std::string pptxToMarkdown(std::string_view bytes);
// A "## " heading per sheet (its name), then the sheet as a table.
std::string xlsxToMarkdown(std::string_view bytes);

} // namespace cfcore::convert
