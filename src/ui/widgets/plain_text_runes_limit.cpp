/*
 * Cuts a plain text editor's text back to a code point limit whenever it changes. m_cutting marks
 * the replacement the limiter makes itself, so the textChanged that replacement raises returns
 * early.
 */
#include "ui/widgets/plain_text_runes_limit.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include "core/format/rune_text.h"

namespace cf {

PlainTextRunesLimit::PlainTextRunesLimit(int maxRunes, QPlainTextEdit* editor)
    : QObject(editor)
    , m_maxRunes(maxRunes)
    , m_editor(editor)
{
    connect(editor, &QPlainTextEdit::textChanged, this, &PlainTextRunesLimit::onTextChanged);
}

void PlainTextRunesLimit::onTextChanged()
{
    // setPlainText below emits textChanged again; m_cutting stops that nested call. The QPointer
    // is null once the editor is gone.
    if (m_cutting || !m_editor)
        return;
    const QString text = m_editor->toPlainText();
    if (runeCount(text) <= m_maxRunes)
        return;
    m_cutting = true;
    m_editor->setPlainText(leftRunes(text, m_maxRunes));
    // Putting the caret at the end of the shortened text.
    m_editor->moveCursor(QTextCursor::End);
    m_cutting = false;
}

} // namespace cf
