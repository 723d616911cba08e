#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QTextDocument;
class QTextEdit;

namespace cf {

// Read-only GitHub-flavoured Markdown from the core or from users. Raw HTML
// stays literal text, nothing is ever loaded (images become a placeholder
// row with their alt text, "（图片已屏蔽）" without one) and links do
// nothing. The text is selectable. The body is as tall as its content and
// never scrolls by itself; hosts put it in a scrolling view.
class AppMarkdownBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppMarkdownBody)

public:
    explicit AppMarkdownBody(const QString& data = QString(), std::optional<QColor> textColor = std::nullopt,
                             std::optional<QColor> codeBackground = std::nullopt, QWidget* parent = nullptr);

    // Re-reads only the top-level blocks (paragraphs, lists, headings, code
    // blocks, tables) whose text changed since the last call, so that typing
    // in a long note stays quick; the result is the same as reading it whole.
    void setData(const QString& data);
    QString data() const { return m_data; }
    // Paragraph colour; the theme's on-surface colour when absent.
    void setTextColor(std::optional<QColor> color);
    // Background of inline code and code blocks; the theme's highest
    // surface container when absent.
    void setCodeBackground(std::optional<QColor> color);

    // The rendered document, for hosts that copy or search the text.
    QTextDocument* document() const;

    // Marks the first place of `text` in the rendered text (a highlight
    // that replaces an earlier mark) and answers its top in the body's
    // coordinates; -1, and no mark, when the text is not there.
    int markText(const QString& text);
    // The marked text; empty without a mark.
    QString markedText() const;

    // The placeholder text of an image with `altText`.
    static QString imagePlaceholderText(const QString& altText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A top-level block of the text and the characters it takes up in the
    // document; one paragraph separator stands between two blocks.
    struct RenderedBlock {
        QString source;
        int length = 0;
    };

    void render();
    void update();
    void fitHeight();

    QString m_data;
    // Empty while the document was read in one piece.
    QList<RenderedBlock> m_blocks;
    // The colours the blocks were styled in.
    QList<QColor> m_blockColours;
    std::optional<QColor> m_textColor;
    std::optional<QColor> m_codeBackground;
    QTextDocument* m_document;
    QTextEdit* m_view;
};

// A document that never loads a resource, for painters that keep one
// rendered answer per row instead of a body widget.
std::unique_ptr<QTextDocument> makeInertTextDocument();
// Reads `markdown` into `document` (emptied first) exactly as a body shows
// it: the same styling, raw HTML as literal text, images as placeholders,
// links inert.
void renderInertMarkdown(QTextDocument& document, const QString& markdown, std::optional<QColor> textColor = std::nullopt,
                         std::optional<QColor> codeBackground = std::nullopt);

} // namespace cf
