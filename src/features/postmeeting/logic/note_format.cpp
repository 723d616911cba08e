/*
 * Turns a note export format into its log-line text and its file extension.
 */
#include "features/postmeeting/logic/note_format.h"

namespace cf {

QString toString(NoteFormat format)
{
    switch (format) {
    case NoteFormat::markdown:
        return QStringLiteral("NoteFormat.markdown");
    case NoteFormat::pdf:
        return QStringLiteral("NoteFormat.pdf");
    case NoteFormat::word:
        break;
    }
    // word, and any value outside the three enumerators, leaves the switch and reaches this
    // return.
    return QStringLiteral("NoteFormat.word");
}

QString extensionOf(NoteFormat format)
{
    switch (format) {
    case NoteFormat::markdown:
        return QStringLiteral("md");
    case NoteFormat::pdf:
        return QStringLiteral("pdf");
    case NoteFormat::word:
        break;
    }
    return QStringLiteral("docx");
}

} // namespace cf
