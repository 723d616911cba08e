#pragma once

#include <string>
#include <vector>

namespace cfcore::test {

// A PDF with one page per entry, each showing its text (lines split at
// "\n"), drawn by Qt. Needs a QGuiApplication.
void writePdf(const std::string& path, const std::vector<std::string>& pages);
// An image of `text` in black on white in a CJK font at `pixelSize`, in the
// format of the path's extension (PNG, JPEG, BMP). Needs a QGuiApplication.
void writeTextImage(const std::string& path, const std::string& text, int pixelSize = 48);

} // namespace cfcore::test
