#include "ui/widgets/plain_text_as_typed.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace cf {

QString plainTextAsTyped(const QPlainTextEdit& editor)
{
    // The raw text parts its blocks with paragraph separators and leaves
    // every other character as it is.
    QString text = editor.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace cf
