#pragma once

#include <memory>
#include <vector>

#include <QString>

namespace paperloom {

enum class DocxParagraphStyle {
    normal,
    heading1,
    heading2,
    heading3,
    heading4,
    subtitle,
    caption,
    quote,
    codeBlock,
    footnote,
    listBullet,
    listNumber,
    listDash,
    listNumberAlpha,
    listNumberRoman,
};

// Horizontal placement; the values are the positions the PDF writer reads.
enum class DocxAlignment { left = 0, center = 1, right = 2 };

enum class DocxScript { baseline };

// The identifier under which the DOCX styles part defines the style.
QString styleId(DocxParagraphStyle style);
// The value name, such as "listNumber"; also part of the PDF list counter keys.
QString valueName(DocxParagraphStyle style);
bool isList(DocxParagraphStyle style);

// Text forms such as "DocxParagraphStyle.listNumber".
QString toString(DocxParagraphStyle style);
QString toString(DocxAlignment alignment);
QString toString(DocxScript script);

class DocxRun final {
public:
    DocxRun(QString text, bool bold, DocxScript script);

    const QString &text() const { return m_text; }
    bool bold() const { return m_bold; }
    DocxScript script() const { return m_script; }

    friend bool operator==(const DocxRun &, const DocxRun &) = default;

private:
    QString m_text;
    bool m_bold;
    DocxScript m_script;
};

// Anything that may stand in a document's content. Only paragraphs are
// written; other kinds are carried along and skipped by both writers.
class DocxContentItem {
public:
    virtual ~DocxContentItem();

protected:
    DocxContentItem() = default;
    DocxContentItem(const DocxContentItem &) = default;
    DocxContentItem &operator=(const DocxContentItem &) = default;
};

class DocxParagraph final : public DocxContentItem {
public:
    DocxParagraph(std::vector<DocxRun> runs, DocxParagraphStyle style, DocxAlignment alignment, int level);

    const std::vector<DocxRun> &runs() const { return m_runs; }
    DocxParagraphStyle style() const { return m_style; }
    DocxAlignment alignment() const { return m_alignment; }
    int level() const { return m_level; }

    QString plainText() const;

    friend bool operator==(const DocxParagraph &a, const DocxParagraph &b);

private:
    std::vector<DocxRun> m_runs;
    DocxParagraphStyle m_style;
    DocxAlignment m_alignment;
    int m_level;
};

using DocxContent = std::vector<std::shared_ptr<const DocxContentItem>>;

class DocxDocument final {
public:
    DocxDocument(DocxContent content, QString title, QString author);

    // A copy the caller cannot change; the document stays as it was built.
    const DocxContent content() const { return m_content; }
    std::vector<DocxParagraph> paragraphs() const;
    const QString &title() const { return m_title; }
    const QString &author() const { return m_author; }

    // The paragraphs of the content in order, without copying them; valid
    // while the document lives.
    std::vector<const DocxParagraph *> paragraphViews() const;

private:
    DocxContent m_content;
    QString m_title;
    QString m_author;
};

} // namespace paperloom
