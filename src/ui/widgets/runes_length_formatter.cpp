/*
 * Holds a line edit's text to a code point limit on user edits only. It listens to textEdited,
 * which Qt emits for typing and pasting but not for setText, so this object's own setText does not
 * re-enter it. formatEditUpdate depends only on its argument and the limit.
 */
#include "ui/widgets/runes_length_formatter.h"

#include <QLineEdit>

#include "core/format/rune_text.h"

namespace cf {

RunesLengthFormatter::RunesLengthFormatter(int maxRunes, QLineEdit* field)
    : QObject(field)
    , m_maxRunes(maxRunes)
    , m_field(field)
{
    setObjectName(QStringLiteral("runes-length-formatter"));
    connect(field, &QLineEdit::textEdited, this, &RunesLengthFormatter::onTextEdited);
}

TextEditValue RunesLengthFormatter::formatEditUpdate(const TextEditValue& newValue) const
{
    if (runeCount(newValue.text) <= m_maxRunes)
        return newValue;
    const QString cut = leftRunes(newValue.text, m_maxRunes);
    // The caret goes to the end of the cut text, counted in UTF-16 units: three code points, one
    // of them a surrogate pair, give position 4.
    return {cut, static_cast<int>(cut.size())};
}

void RunesLengthFormatter::onTextEdited(const QString& text)
{
    if (!m_field)
        return;
    const TextEditValue value = formatEditUpdate({text, m_field->cursorPosition()});
    // An edit within the limit leaves the field untouched, so the caret stays where the user put
    // it.
    if (value.text == text)
        return;
    m_field->setText(value.text);
    m_field->setCursorPosition(value.cursorPosition);
}

} // namespace cf
