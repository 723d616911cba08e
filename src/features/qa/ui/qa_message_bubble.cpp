/*
 * Shows one question-answering message as a card in a row: a question sits on the right in the
 * primary colour, while answers, errors and thinking hints sit on the left. setMessage compares
 * the message with the last one shown and returns early when nothing visible changed. Otherwise it
 * picks a mode, rebuilds the card through setMode and clearCard when the mode changes, and updates
 * only the changed part: question text, hint word, error row, or answer body and footer. Error-row
 * and footer buttons emit signals with the index captured when they were built, which is why a new
 * index rebuilds them.
 */
#include "features/qa/ui/qa_message_bubble.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/qa/ui/qa_answer_body.h"
#include "features/qa/ui/qa_citation_chip.h"
#include "features/qa/ui/qa_citations.h"
#include "features/qa/ui/qa_flow_layout.h"
#include "features/qa/ui/qa_thinking_hint.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr qreal kRadius = 10;
constexpr qreal kSenderRadius = 2;

// The card of a bubble: rounded on every corner but the one towards the
// sender's side.
class BubbleCard final : public QWidget {
public:
    explicit BubbleCard(QWidget* parent)
        : QWidget(parent)
    {
    }

    // Calls update so that a new colour or side repaints at once.
    void setLook(const QColor& fill, bool question)
    {
        m_fill = fill;
        m_question = question;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintBubbleCard(painter, QRectF(rect()), m_fill, m_question);
    }

private:
    QColor m_fill;
    bool m_question = false;
};

QToolButton* smallIconButton(AppSvgIcon icon, const QString& tooltip, const QString& key, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setIcon(appSvgIconSet(icon, 14, AppDesignTokens::of().textSecondary));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* textButton(const QString& label, const QString& key, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    setButtonVariant(button, AppButtonVariant::text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The top corners always use kRadius, and the bottom corner on the sender's side uses
// kSenderRadius. A question's small corner is bottom right. Each quadTo uses the box corner as its
// control point to round the corner.
void paintBubbleCard(QPainter& painter, const QRectF& box, const QColor& fill, bool question)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal bottomLeft = question ? kRadius : kSenderRadius;
    const qreal bottomRight = question ? kSenderRadius : kRadius;
    QPainterPath path;
    path.moveTo(box.left() + kRadius, box.top());
    path.lineTo(box.right() - kRadius, box.top());
    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + kRadius));
    path.lineTo(box.right(), box.bottom() - bottomRight);
    path.quadTo(box.bottomRight(), QPointF(box.right() - bottomRight, box.bottom()));
    path.lineTo(box.left() + bottomLeft, box.bottom());
    path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - bottomLeft));
    path.lineTo(box.left(), box.top() + kRadius);
    path.quadTo(box.topLeft(), QPointF(box.left() + kRadius, box.top()));
    painter.fillPath(path, fill);
    painter.restore();
}

QString thinkingStageWord(RagThinkingStage stage)
{
    switch (stage) {
    case RagThinkingStage::none:
        return {};
    case RagThinkingStage::reviewing:
        return QStringLiteral("正在回顾会议内容");
    case RagThinkingStage::searching:
        return QStringLiteral("正在检索相关片段");
    case RagThinkingStage::composing:
        return QStringLiteral("正在组织回答");
    }
    return {};
}

QaMessageBubble::QaMessageBubble(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_card(new BubbleCard(this))
    , m_cardLayout(new QVBoxLayout(m_card))
{
    m_row->setContentsMargins(0, 0, 0, 8);
    m_row->setSpacing(0);
    m_cardLayout->setContentsMargins(12, 8, 12, 8);
    m_cardLayout->setSpacing(6);
    // The card's height follows its width (its citation chips wrap), so it
    // must be free to take the row's height: capped at its plain size hint
    // it would squeeze the answer under the chips in a narrow panel.
    m_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void QaMessageBubble::setMaximumBubbleWidth(int width)
{
    m_card->setMaximumWidth(width);
    if (m_question)
        m_question->setMaximumWidth(std::max(0, width - 24));
}

void QaMessageBubble::setMessage(const RagQaMessage& message, int index, RagThinkingStage stage)
{
    // Most rebuilds change another bubble; a growing answer changes its size.
    const bool sameContent =
        m_shown && m_shown->content.size() == message.content.size()
        && (m_shown->content.constData() == message.content.constData() || m_shown->content == message.content);
    if (index == m_index && sameContent && m_shown->streaming == message.streaming && m_shown->error == message.error
        && m_shown->errorCode == message.errorCode && m_shown->citations == message.citations
        && m_shown->role == message.role && stage == m_shownStage)
        return;
    const bool indexChanged = index != m_index;
    m_index = index;
    m_shownStage = stage;
    setObjectName(QStringLiteral("rag-msg-%1").arg(index));
    const bool question = message.role == RagQaRole::user;
    const AppColorScheme& scheme = AppColorScheme::of();

    // Hint mode needs a streaming, still empty answer with a stage. Without a stage, it starts in
    // answer mode with the cursor alone.
    Mode mode = Mode::answer;
    if (question)
        mode = Mode::question;
    else if (message.error)
        mode = Mode::error;
    else if (message.streaming && message.content.isEmpty() && stage != RagThinkingStage::none)
        mode = Mode::hint;
    // Content counts here too, because the chips follow the numbers cited in the text.
    const bool footerChanged = indexChanged || !m_shown || m_shown->streaming != message.streaming
                               || m_shown->citations != message.citations || !sameContent;
    const bool errorChanged =
        indexChanged || !m_shown || m_shown->error != message.error || m_shown->errorCode != message.errorCode;
    if (mode != m_mode) {
        setMode(mode);
        // The card is taken out first, so the loop below deletes only the stretch items.
        m_row->removeWidget(m_card);
        while (QLayoutItem* item = m_row->takeAt(0))
            delete item;
        // For a question the stretch comes first, pushing the card right. For an answer the card
        // takes the stretch, up to its maximum width.
        if (question)
            m_row->addStretch(1);
        m_row->addWidget(m_card, question ? 0 : 1);
        if (!question)
            m_row->addStretch(0);
        // The cast holds because m_card is always built as a BubbleCard in the constructor.
        static_cast<BubbleCard*>(m_card)->setLook(question ? scheme.primary : scheme.surfaceContainerHighest, question);
    }
    switch (mode) {
    case Mode::question:
        m_question->setText(message.content);
        break;
    case Mode::hint:
        m_hint->setWord(thinkingStageWord(stage));
        break;
    case Mode::error:
        // The error row is rebuilt only when the error or index changed, or when the row is
        // missing after a mode change.
        if (errorChanged || !m_errorRow)
            buildError(message);
        break;
    case Mode::answer:
        m_answer->setAnswer(message.content, message.streaming);
        if (footerChanged)
            buildFooter(message);
        break;
    case Mode::none:
        break;
    }
    // This copy is what the next call compares against.
    m_shown = message;
}

void QaMessageBubble::setMode(Mode mode)
{
    // Every mode change starts from an empty card.
    clearCard();
    m_mode = mode;
    switch (mode) {
    case Mode::question:
        m_question = makePlainLabel(QString(), m_card, {.pixelSize = 14, .color = Qt::white, .wordWrap = true});
        m_question->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // 24 is the card layout's left and right margins, 12 each.
        m_question->setMaximumWidth(std::max(0, m_card->maximumWidth() - 24));
        m_cardLayout->addWidget(m_question);
        break;
    case Mode::answer:
        m_answer = new QaAnswerBody(m_card);
        m_cardLayout->addWidget(m_answer);
        break;
    case Mode::hint:
        m_hint = new QaThinkingHint(m_card);
        m_cardLayout->addWidget(m_hint);
        break;
    case Mode::error:
    case Mode::none:
        break;
    }
}

void QaMessageBubble::clearCard()
{
    while (QLayoutItem* item = m_cardLayout->takeAt(0)) {
        // A spacer or sub-layout item has no widget, and deleting a null pointer does nothing.
        delete item->widget();
        delete item;
    }
    // The widgets are gone, so any pointer left to them would dangle.
    m_question = nullptr;
    m_answer = nullptr;
    m_hint = nullptr;
    m_errorRow = nullptr;
    m_footer = nullptr;
}

void QaMessageBubble::buildError(const RagQaMessage& message)
{
    delete m_errorRow;
    const QColor error = AppColorScheme::of().error;
    m_errorRow = new QWidget(m_card);
    auto* layout = new QHBoxLayout(m_errorRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(m_errorRow);
    icon->setPixmap(appSvgIconPixmap(AppSvgIcon::error, 16, error, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* text = makePlainLabel(message.error.value_or(QString()), m_errorRow,
                                  {.pixelSize = 14, .color = error, .wordWrap = true});
    text->setObjectName(QStringLiteral("rag-error-text"));
    layout->addWidget(text, 1);
    // A copy, so each lambda emits the index the row was built for.
    const int index = m_index;
    // Only a network error offers the proxy settings button.
    if (message.errorCode == CfErrorCode::networkError) {
        QPushButton* proxy =
            textButton(QStringLiteral("代理设置"), QStringLiteral("rag-proxy-hint-%1").arg(index), m_errorRow);
        connect(proxy, &QPushButton::clicked, this, &QaMessageBubble::proxyRequested);
        layout->addWidget(proxy);
    }
    QPushButton* retry = textButton(QStringLiteral("重试"), QStringLiteral("rag-retry-%1").arg(index), m_errorRow);
    connect(retry, &QPushButton::clicked, this, [this, index] { emit retryRequested(index); });
    layout->addWidget(retry);
    m_cardLayout->addWidget(m_errorRow);
}

void QaMessageBubble::buildFooter(const RagQaMessage& message)
{
    delete m_footer;
    m_footer = nullptr;
    // While streaming, an answer has no footer; footerChanged brings it back when streaming ends.
    if (message.streaming)
        return;
    m_footer = new QWidget(m_card);
    auto* layout = new QVBoxLayout(m_footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const int index = m_index;
    auto* copyRow = new QHBoxLayout;
    copyRow->addStretch();
    QToolButton* copy = smallIconButton(AppSvgIcon::copy, QStringLiteral("复制回答"),
                                        QStringLiteral("rag-copy-%1").arg(index), m_footer);
    connect(copy, &QToolButton::clicked, this, [this, index] { emit copyRequested(index); });
    copyRow->addWidget(copy);
    layout->addLayout(copyRow);

    // Missing citations give an empty list, so citedIndices keeps nothing and no chips are built.
    const QList<RagCitation> citations = message.citations.value_or(QList<RagCitation>());
    const QList<int> cited = citedIndices(message.content, citations.size());
    if (!cited.isEmpty()) {
        auto* chips = new QWidget(m_footer);
        auto* flow = new QaFlowLayout(chips);
        for (const int n : cited) {
            // citedIndices kept only numbers from 1 to the list's size, so n - 1 is in range.
            const RagCitation& citation = citations.at(n - 1);
            auto* chip = new QaCitationChip(n, citation, chips);
            chip->setObjectName(QStringLiteral("rag-cite-%1").arg(n));
            // The citation is captured by value, so the click handler does not depend on the
            // message staying alive.
            connect(chip, &QaCitationChip::clicked, this, [this, citation] { emit citationClicked(citation); });
            flow->addWidget(chip);
        }
        layout->addWidget(chips);
    }
    m_cardLayout->addWidget(m_footer);
}

} // namespace cf
