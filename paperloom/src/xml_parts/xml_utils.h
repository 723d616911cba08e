#pragma once

#include <QString>

namespace paperloom::XmlUtils {

// Escapes the five XML special characters and drops the characters XML 1.0
// does not allow (C0 controls other than tab, LF and CR, unpaired surrogates,
// U+FFFE and U+FFFF): one such character would make the whole package
// unreadable for Word and LibreOffice.
QString escape(QStringView text);

// Appends "<indent spaces><text>\n".
void appendLine(QString &out, int indent, QStringView text);

} // namespace paperloom::XmlUtils
