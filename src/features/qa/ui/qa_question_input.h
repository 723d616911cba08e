#pragma once

#include <QPlainTextEdit>

namespace cf {

// The question field: grows from one to four lines, then scrolls. Enter
// asks for sending instead of breaking the line; Shift+Enter breaks it,
// and while an input method composes, Enter confirms the composition.
class QaQuestionInput final : public QPlainTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaQuestionInput)

public:
    explicit QaQuestionInput(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool isComposing() const { return m_composing; }

signals:
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int heightForLines(int lines) const;
    void fitHeight();

    bool m_composing = false;
};

} // namespace cf
