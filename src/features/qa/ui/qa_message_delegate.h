#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QRect>
#include <QString>

#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/ui/qa_answer_settle.h"
#include "ui/list/cached_size_delegate.h"

class QTextDocument;

namespace cf {

// What a pointer or the keyboard can press in a message row.
struct QaRowAction {
    // `text` is a question's text: a Tab stop that presses nothing.
    enum class Kind { none, copy, retry, proxy, citation, text };
    Kind kind = Kind::none;
    // The cited number of a chip.
    int citation = 0;

    bool isValid() const { return kind != Kind::none; }
    bool operator==(const QaRowAction&) const = default;
};

// A citation chip under a finished answer.
struct QaChipBox {
    int number = 0;
    RagCitation citation;
    QString label;
    QRect rect;
};

// Where a message row paints. The card holds, by mode: the question's
// lines; the answer's Markdown, then (once finished) the copy button and
// the chips of the passages its text cites; the thinking hint; or the
// error's icon and text with "代理设置" (a network failure) and "重试".
struct QaMessageGeometry {
    QaMessageMode mode = QaMessageMode::answer;
    QRect card;
    // The question's lines, the answer's Markdown, the hint's word or the
    // error's text.
    QRect content;
    QRect hintIcon;
    QRect hintDots;
    QRect errorIcon;
    QRect proxy;
    QRect retry;
    QRect copy;
    QList<QaChipBox> chips;
    // The row's height, the gap under the card included.
    int height = 0;
};

// Paints the chat's messages (QaMessageListModel) as the bubbles look: a
// question right on the primary colour, an answer left on the highest
// surface container. An answer's Markdown is read by the shell's Markdown
// reader (raw HTML stays text, nothing is loaded, links are inert) into
// documents kept per row and laid out again only for a new width; while
// it streams, the paragraphs that settled keep their documents and only
// the rest is read again, so a change costs the same late in a long
// answer as early in it.
class QaMessageDelegate final : public CachedSizeDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaMessageDelegate)

public:
    explicit QaMessageDelegate(QObject* parent = nullptr);
    ~QaMessageDelegate() override;

    // At most this wide, also in a wide list (a share of the window).
    void setMaximumBubbleWidth(int width);
    int maximumBubbleWidth() const { return m_maxBubbleWidth; }

    QaMessageGeometry geometry(const QRect& row, const QModelIndex& index) const;
    // The action under `point` in the row laid out at `row`.
    QaRowAction actionAt(const QRect& row, const QModelIndex& index, QPoint point) const;
    // A question's text or a finished answer's can be selected.
    static bool hasSelectableText(const QModelIndex& index);
    // The row's actions in reading order, and where one of them paints.
    QList<QaRowAction> actions(const QRect& row, const QModelIndex& index) const;
    QRect actionRect(const QRect& row, const QModelIndex& index, const QaRowAction& action) const;

    // The answer's text as it is shown: the Markdown read so far (with the
    // cursor while it streams), and its rendered documents in order.
    QString shownAnswer(const QModelIndex& index) const;
    QList<const QTextDocument*> answerDocuments(const QModelIndex& index) const;
    // A finished answer in one document at the body's width, laid out as
    // its parts are painted one under the other, for a text view to show
    // over the row.
    std::unique_ptr<QTextDocument> selectableAnswer(const QModelIndex& index, int width) const;
    // The row whose text a widget over it shows: it is not painted.
    void setOverlaid(const QModelIndex& index) { m_overlaidIndex = index; }

    void setHovered(const QModelIndex& index, const QaRowAction& action);
    void setFocused(const QModelIndex& index, const QaRowAction& action);
    QModelIndex focusedIndex() const { return m_focusedIndex; }
    QaRowAction focusedAction() const { return m_focusedAction; }
    // The thinking dots' phase in [0, 1).
    void setHintPhase(double phase) { m_hintPhase = phase; }
    // The hint's word fades in when the stage changes.
    void setHintWordOpacity(double opacity) { m_hintWordOpacity = opacity; }

    // Drops the answers kept for rows that are gone.
    void forgetAnswers(const QAbstractItemModel* model, int first, int last);
    void forgetAllAnswers();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const override;

private:
    // One answer's rendered Markdown at one width.
    struct Answer {
        QString content;
        bool streaming = false;
        int width = -1;
        // Shown in parts since it streamed here.
        bool segmented = false;
        MarkdownSettledScan scan;
        qsizetype settledLength = 0;
        std::vector<std::unique_ptr<QTextDocument>> settled;
        std::unique_ptr<QTextDocument> tail;
        QString tailSource;
        int height = 0;
    };

    // A question's plain text, shaped as its label was.
    struct Question {
        QString content;
        int maxWidth = -1;
        QSize size;
        std::unique_ptr<QTextDocument> document;
    };

    const Answer& answerOf(const QModelIndex& index, int width) const;
    const Question& questionOf(const QModelIndex& index, int maxWidth) const;
    void paintQuestion(QPainter* painter, const QaMessageGeometry& g, const QModelIndex& index) const;
    void paintAnswer(QPainter* painter, const QaMessageGeometry& g, const QModelIndex& index) const;
    void paintHint(QPainter* painter, const QaMessageGeometry& g, const QModelIndex& index) const;
    void paintError(QPainter* painter, const QaMessageGeometry& g, const QModelIndex& index) const;
    void paintActionLook(QPainter* painter, const QModelIndex& index, const QaRowAction& action, const QRect& box,
                         qreal radius) const;

    int m_maxBubbleWidth = 0;
    mutable std::unordered_map<quint64, Answer> m_answers;
    mutable std::unordered_map<quint64, Question> m_questions;
    QPersistentModelIndex m_hoveredIndex;
    QaRowAction m_hoveredAction;
    QPersistentModelIndex m_focusedIndex;
    QaRowAction m_focusedAction;
    QPersistentModelIndex m_overlaidIndex;
    double m_hintPhase = 0;
    double m_hintWordOpacity = 1;
};

} // namespace cf
