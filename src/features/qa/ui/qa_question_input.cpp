/*
 * Implements the question field's growing height and its Enter handling. The height is recounted
 * from the document's wrapped lines whenever the document layout's size or the widget's width
 * changes. It is pinned with setFixedHeight, and sizeHint reports that height back to layouts.
 * Enter without Shift emits sendRequested unless an input method is composing. Composition is
 * tracked from inputMethodEvent's preedit text.
 */
#include "features/qa/ui/qa_question_input.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>

#include "core/format/text_limits.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/plain_text_runes_limit.h"

namespace cf {

namespace {

// Beyond this many visual lines the height stops growing and the text scrolls.
constexpr int kMaxLines = 4;

} // namespace

QaQuestionInput::QaQuestionInput(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("rag-input"));
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFormControlStyle(this);
    setScrollBarStyle(this);
    document()->setDocumentMargin(4);
    // The core refuses a longer question; the field never holds one.
    new PlainTextRunesLimit(kRagQuestionMaxRunes, this);
    // The document layout reports a size change on each edit and rewrap, so the height follows
    // typing.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &QaQuestionInput::fitHeight);
    fitHeight();
}

QSize QaQuestionInput::sizeHint() const
{
    // Reporting the current fixed height keeps layouts from asking for a different one.
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize QaQuestionInput::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightForLines(1)};
}

void QaQuestionInput::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // While composing, Enter goes to the base class so the input method can confirm the text
    // rather than send a half-composed question.
    if (enter && !(event->modifiers() & Qt::ShiftModifier) && !m_composing) {
        event->accept();
        emit sendRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void QaQuestionInput::inputMethodEvent(QInputMethodEvent* event)
{
    // Composition lasts while the preedit string is non-empty; the committing event carries an
    // empty preedit and clears the flag.
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void QaQuestionInput::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A width change rewraps the text, so the line count and the height can change.
    fitHeight();
}

int QaQuestionInput::heightForLines(int lines) const
{
    return plainTextFieldHeight(this, lines);
}

void QaQuestionInput::fitHeight()
{
    // Visual lines, so a long wrapped question grows the field as well.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines < kMaxLines; block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int height = heightForLines(std::clamp(lines, 1, kMaxLines));
    // setFixedHeight triggers resizeEvent, which runs fitHeight again; the equality check ends
    // that loop on the second pass.
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
}

} // namespace cf
