#pragma once

#include <QString>

namespace cf {

// The formats a note is exported in, in the order the export menu offers them.
enum class NoteFormat { markdown = 0, pdf = 1, word = 2 };

// "NoteFormat.markdown"; used in log lines.
QString toString(NoteFormat format);
// "md", "pdf" or "docx".
QString extensionOf(NoteFormat format);

} // namespace cf
