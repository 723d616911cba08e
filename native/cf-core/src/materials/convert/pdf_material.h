#pragma once

#include <string>
#include <string_view>

namespace cfcore::convert {

// A PDF's text page by page, each under a "## 第 N 页" heading; pages
// without text are left out. Throws ConversionFailure for a damaged or
// locked PDF, or one without any text (a scan).
std::string pdfToMarkdown(std::string_view bytes);

} // namespace cfcore::convert
