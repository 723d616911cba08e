/*
 * Implements the document model. A table gives each paragraph style its value name, DOCX style id
 * and list flag, and the style functions look it up by the enumerator's position. Runs and
 * paragraphs are values fixed in their constructors. A document holds shared const content items
 * and exposes its paragraphs by filtering those items with dynamic_cast, either as pointers or as
 * copies.
 */
#include "models/docx_document.h"

#include <array>
#include <utility>

namespace paperloom {

namespace {

struct StyleInfo {
    const char *valueName;
    const char *styleId;
    bool isList;
};

// In the order of DocxParagraphStyle.
constexpr std::array<StyleInfo, 15> kStyles{{
    {"normal", "Normal", false},
    {"heading1", "Heading1", false},
    {"heading2", "Heading2", false},
    {"heading3", "Heading3", false},
    {"heading4", "Heading4", false},
    {"subtitle", "Subtitle", false},
    {"caption", "Caption", false},
    {"quote", "Quote", false},
    {"codeBlock", "CodeBlock", false},
    {"footnote", "Footnote", false},
    {"listBullet", "ListBullet", true},
    {"listNumber", "ListNumber", true},
    {"listDash", "ListDash", true},
    {"listNumberAlpha", "ListNumberAlpha", true},
    {"listNumberRoman", "ListNumberRoman", true},
}};

const StyleInfo &infoOf(DocxParagraphStyle style)
{
    // heading2 has position 2 and so reads row 2, "Heading2". at() throws std::out_of_range for a
    // cast value past the table, such as 15.
    return kStyles.at(static_cast<std::size_t>(style));
}

} // namespace

QString styleId(DocxParagraphStyle style)
{
    return QString::fromLatin1(infoOf(style).styleId);
}

QString valueName(DocxParagraphStyle style)
{
    return QString::fromLatin1(infoOf(style).valueName);
}

bool isList(DocxParagraphStyle style)
{
    return infoOf(style).isList;
}

QString toString(DocxParagraphStyle style)
{
    return QStringLiteral("DocxParagraphStyle.") + valueName(style);
}

QString toString(DocxAlignment alignment)
{
    switch (alignment) {
    case DocxAlignment::left:
        return QStringLiteral("DocxAlignment.left");
    case DocxAlignment::center:
        return QStringLiteral("DocxAlignment.center");
    case DocxAlignment::right:
        return QStringLiteral("DocxAlignment.right");
    }
    // Reached only by a value outside the named ones; 5 gives "DocxAlignment.5".
    return QStringLiteral("DocxAlignment.%1").arg(static_cast<int>(alignment));
}

QString toString(DocxScript script)
{
    switch (script) {
    case DocxScript::baseline:
        return QStringLiteral("DocxScript.baseline");
    }
    // As with alignment, an unnamed value prints as its number.
    return QStringLiteral("DocxScript.%1").arg(static_cast<int>(script));
}

DocxRun::DocxRun(QString text, bool bold, DocxScript script)
    : m_text(std::move(text))
    , m_bold(bold)
    , m_script(script)
{
}

DocxContentItem::~DocxContentItem() = default;

DocxParagraph::DocxParagraph(std::vector<DocxRun> runs, DocxParagraphStyle style, DocxAlignment alignment, int level)
    : m_runs(std::move(runs))
    , m_style(style)
    , m_alignment(alignment)
    , m_level(level)
{
}

bool operator==(const DocxParagraph &a, const DocxParagraph &b)
{
    // Runs compare element by element through DocxRun's defaulted equality, so text, bold and
    // script all count.
    return a.m_runs == b.m_runs && a.m_style == b.m_style && a.m_alignment == b.m_alignment && a.m_level == b.m_level;
}

// The runs' text is joined with no separator, and bold is dropped.
QString DocxParagraph::plainText() const
{
    QString text;
    for (const DocxRun &run : m_runs)
        text += run.text();
    return text;
}

DocxDocument::DocxDocument(DocxContent content, QString title, QString author)
    : m_content(std::move(content))
    , m_title(std::move(title))
    , m_author(std::move(author))
{
}

// Each paragraph is copied, so the result stays valid after the document is gone.
std::vector<DocxParagraph> DocxDocument::paragraphs() const
{
    std::vector<DocxParagraph> result;
    for (const DocxParagraph *paragraph : paragraphViews())
        result.push_back(*paragraph);
    return result;
}

std::vector<const DocxParagraph *> DocxDocument::paragraphViews() const
{
    std::vector<const DocxParagraph *> result;
    // The content size is an upper bound; items that are not paragraphs leave that room unused.
    result.reserve(m_content.size());
    for (const auto &item : m_content) {
        // dynamic_cast gives null for other item kinds, which are skipped.
        if (const auto *paragraph = dynamic_cast<const DocxParagraph *>(item.get()))
            result.push_back(paragraph);
    }
    return result;
}

} // namespace paperloom
