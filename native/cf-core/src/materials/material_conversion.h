#pragma once

#include <string>

#include "cfcore/generated/core_types.h"

namespace cfcore {

struct ConvertedMaterial {
    std::string markdown;
    FileType fileType;
};

// Reads the local regular file at `path` (never a URL, never executed) and
// turns its text into Markdown, chosen by the file's extension. Throws
// CoreError with "MATERIAL_CONVERT_FAILED", or "OCR_FAILED" for an
// image, and a message naming the file and the reason; with
// "MATERIAL_CONVERT_FAILED" when the converter's module cannot be loaded.
// Safe to call from any thread; an image's recognition can take seconds.
ConvertedMaterial convertMaterialFile(const std::string& path);

} // namespace cfcore
