#pragma once

#include <QString>

class QPlainTextEdit;

namespace cf {

// The editor's text character for character as it holds it, its line
// breaks as "\n". QPlainTextEdit::toPlainText() turns no-break spaces into
// plain ones and line separators into line breaks, so a text that went
// through an editor untouched would come back changed.
QString plainTextAsTyped(const QPlainTextEdit& editor);

} // namespace cf
