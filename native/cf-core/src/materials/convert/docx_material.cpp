#include <map>
#include <optional>
#include <vector>

#include "materials/convert/conversion_failure.h"
#include "materials/convert/markdown_writer.h"
#include "materials/convert/office_materials.h"
#include "materials/convert/office_package.h"
#include "materials/convert/xml_reader.h"

namespace cfcore::convert {

namespace {

using Event = XmlReader::Event;

struct ParagraphStyle {
    int headingLevel = 0;
    bool list = false;
};

// "heading 2" or "Heading2" -> 2; "title" -> 1.
int headingLevelOfName(std::string_view name)
{
    const std::string lower = asciiLowerCase(name);
    if (lower == "title")
        return 1;
    std::string_view rest(lower);
    if (rest.substr(0, 7) != "heading")
        return 0;
    rest.remove_prefix(7);
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    if (rest.size() != 1 || rest.front() < '1' || rest.front() > '9')
        return 0;
    return rest.front() - '0';
}

// The paragraph styles by id: their heading level (by name or outline
// level) and whether they number their paragraphs.
std::map<std::string, ParagraphStyle> readStyles(OfficePackage& package)
{
    std::map<std::string, ParagraphStyle> styles;
    const std::optional<std::string> xml = package.part("word/styles.xml");
    if (!xml)
        return styles;
    XmlReader reader(*xml, "word/styles.xml");
    std::optional<std::string> styleId;
    ParagraphStyle style;
    for (Event event; (event = reader.next()) != Event::done;) {
        if (event == Event::end && reader.name() == "style" && styleId) {
            styles[*styleId] = style;
            styleId.reset();
            continue;
        }
        if (event != Event::start)
            continue;
        const std::string_view name = reader.name();
        if (name == "style") {
            styleId.reset();
            style = {};
            if (reader.attribute("type").value_or("paragraph") == "paragraph")
                styleId = reader.attribute("styleId");
        } else if (styleId && name == "name") {
            if (const int level = headingLevelOfName(reader.attribute("val").value_or("")))
                style.headingLevel = level;
        } else if (styleId && name == "outlineLvl" && style.headingLevel == 0) {
            const int level = smallNumberOr(reader.attribute("val"), 9);
            if (level < 9)
                style.headingLevel = level + 1;
        } else if (styleId && name == "numPr") {
            style.list = true;
        }
    }
    return styles;
}

class DocxReader final {
public:
    DocxReader(XmlReader& reader, const std::map<std::string, ParagraphStyle>& styles)
        : m_reader(reader)
        , m_styles(styles)
    {
    }

    std::string read()
    {
        for (Event event; (event = m_reader.next()) != Event::done;) {
            if (event == Event::start)
                onStart();
            else if (event == Event::end)
                onEnd();
            else if (m_inText && !m_paragraphs.empty())
                m_paragraphs.back().text += m_reader.text();
        }
        return m_writer.take();
    }

private:
    struct Paragraph {
        std::string text;
        std::string styleId;
        // Numbered in its own properties; numId 0 takes its style's
        // numbering away.
        std::optional<bool> numbered;
        int listLevel = 0;
        bool inProperties = false;
    };

    void onStart()
    {
        const std::string_view name = m_reader.name();
        if (name == "Fallback" || name == "delText" || name == "instrText" || name == "rPr") {
            // Fallback repeats what its AlternateContent chose; the rest is
            // no text of the document's.
            m_reader.skipElement();
            return;
        }
        if (name == "p") {
            m_paragraphs.emplace_back();
        } else if (name == "t") {
            m_inText = true;
        } else if (name == "tab") {
            if (!m_paragraphs.empty() && !m_paragraphs.back().inProperties)
                m_paragraphs.back().text += ' ';
        } else if (name == "br" || name == "cr") {
            if (!m_paragraphs.empty())
                m_paragraphs.back().text += '\n';
        } else if (name == "tbl") {
            m_tables.startTable();
        } else if (name == "tr") {
            m_tables.startRow();
        } else if (name == "tc") {
            m_tables.startCell();
        } else if (name == "gridSpan") {
            m_tables.setCellSpan(smallNumberOr(m_reader.attribute("val"), 1));
        } else if (!m_paragraphs.empty()) {
            Paragraph& paragraph = m_paragraphs.back();
            if (name == "pPr")
                paragraph.inProperties = true;
            else if (paragraph.inProperties && name == "pStyle")
                paragraph.styleId = m_reader.attribute("val").value_or("");
            else if (paragraph.inProperties && name == "numPr")
                paragraph.numbered = true;
            else if (paragraph.inProperties && name == "numId" && m_reader.attribute("val") == std::optional<std::string>("0"))
                paragraph.numbered = false;
            else if (paragraph.inProperties && name == "ilvl")
                paragraph.listLevel = smallNumberOr(m_reader.attribute("val"), 0);
        }
    }

    void onEnd()
    {
        const std::string_view name = m_reader.name();
        if (name == "t") {
            m_inText = false;
        } else if (name == "pPr") {
            if (!m_paragraphs.empty())
                m_paragraphs.back().inProperties = false;
        } else if (name == "p") {
            if (m_paragraphs.empty())
                return;
            Paragraph paragraph = std::move(m_paragraphs.back());
            m_paragraphs.pop_back();
            finishParagraph(paragraph);
        } else if (name == "tc") {
            m_tables.endCell();
        } else if (name == "tr") {
            m_tables.endRow();
        } else if (name == "tbl") {
            if (std::optional<std::string> table = m_tables.endTable())
                m_writer.addBlock(*table);
        }
    }

    void finishParagraph(const Paragraph& paragraph)
    {
        if (m_tables.inCell()) {
            m_tables.addCellParagraph(paragraph.text);
            return;
        }
        ParagraphStyle style;
        if (const auto found = m_styles.find(paragraph.styleId); found != m_styles.end())
            style = found->second;
        else
            style.headingLevel = headingLevelOfName(paragraph.styleId);
        if (style.headingLevel > 0)
            m_writer.addHeading(style.headingLevel, paragraph.text);
        else if (paragraph.numbered.value_or(style.list))
            m_writer.addListItem(paragraph.listLevel, paragraph.text);
        else
            m_writer.addBlock(paragraph.text);
    }

    XmlReader& m_reader;
    const std::map<std::string, ParagraphStyle>& m_styles;
    MarkdownWriter m_writer;
    TableCollector m_tables;
    // Paragraphs nest: a text box's paragraphs sit inside a run of another.
    std::vector<Paragraph> m_paragraphs;
    bool m_inText = false;
};

} // namespace

std::string docxToMarkdown(std::string_view bytes)
{
    OfficePackage package(bytes, "Word 文档");
    const std::string documentPart = "word/document.xml";
    const std::map<std::string, ParagraphStyle> styles = readStyles(package);
    const std::string xml = package.requiredPart(documentPart);
    XmlReader reader(xml, documentPart);
    std::string markdown = DocxReader(reader, styles).read();
    // A body without text gives the meeting nothing, as an empty PDF does.
    if (trimmed(markdown).empty())
        throw ConversionFailure("Word 文档中没有可提取的文字");
    return markdown;
}

} // namespace cfcore::convert
