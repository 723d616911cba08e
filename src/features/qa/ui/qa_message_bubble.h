#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "features/qa/logic/rag_qa_controller.h"

class QColor;
class QHBoxLayout;
class QPainter;
class QRectF;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace cf {

class QaAnswerBody;
class QaThinkingHint;

// The hint word of a thinking stage; empty for none.
QString thinkingStageWord(RagThinkingStage stage);

// A bubble's card: rounded on every corner but the one towards the
// sender's side (bottom right for a question, bottom left for an answer).
void paintBubbleCard(QPainter& painter, const QRectF& box, const QColor& fill, bool question);

// One chat bubble at `index` of the messages: a question right on the
// primary colour, or an answer left, which shows the thinking hint, the
// streamed Markdown, or the error with retry; a finished answer gets copy
// and its cited meetings.
class QaMessageBubble final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaMessageBubble)

public:
    explicit QaMessageBubble(QWidget* parent = nullptr);

    void setMessage(const RagQaMessage& message, int index, RagThinkingStage stage);
    void setMaximumBubbleWidth(int width);

    QaAnswerBody* answerBody() const { return m_answer; }

signals:
    void copyRequested(int index);
    void retryRequested(int index);
    void proxyRequested();
    void citationClicked(const cf::RagCitation& citation);

private:
    enum class Mode { none, question, answer, hint, error };

    void setMode(Mode mode);
    void clearCard();
    void buildError(const RagQaMessage& message);
    void buildFooter(const RagQaMessage& message);

    Mode m_mode = Mode::none;
    int m_index = -1;
    RagQaRole m_role = RagQaRole::user;
    std::optional<RagQaMessage> m_shown;
    RagThinkingStage m_shownStage = RagThinkingStage::none;
    QHBoxLayout* m_row;
    QWidget* m_card;
    QVBoxLayout* m_cardLayout;
    QLabel* m_question = nullptr;
    QaAnswerBody* m_answer = nullptr;
    QaThinkingHint* m_hint = nullptr;
    QWidget* m_errorRow = nullptr;
    QWidget* m_footer = nullptr;
};

} // namespace cf
