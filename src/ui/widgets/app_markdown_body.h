#pragma once

#include <optional>

#include <QColor>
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

    void setData(const QString& data);
    QString data() const { return m_data; }
    // Paragraph colour; the theme's on-surface colour when absent.
    void setTextColor(std::optional<QColor> color);
    // Background of inline code and code blocks; the theme's highest
    // surface container when absent.
    void setCodeBackground(std::optional<QColor> color);

    // The rendered document, for hosts that copy or search the text.
    QTextDocument* document() const;

    // The placeholder text of an image with `altText`.
    static QString imagePlaceholderText(const QString& altText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void fitHeight();

    QString m_data;
    std::optional<QColor> m_textColor;
    std::optional<QColor> m_codeBackground;
    QTextDocument* m_document;
    QTextEdit* m_view;
};

} // namespace cf
