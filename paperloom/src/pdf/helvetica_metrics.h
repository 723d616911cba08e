#pragma once

namespace paperloom::pdf {

// The advance width, in 1/1000 em, of the Helvetica (bold: Helvetica-Bold)
// glyph that draws the code unit, or -1 when no glyph of the WinAnsi fonts
// draws it.
int helveticaWidth(char16_t code, bool bold);

} // namespace paperloom::pdf
