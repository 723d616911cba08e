/*
 * Turns a Word document into Markdown. readStyles first collects the paragraph styles in
 * word/styles.xml, each with its heading level and numbering, and fills numbering a style leaves
 * out from its basedOn chain. docxToMarkdown then streams word/document.xml through DocxReader.
 * DocxReader keeps a stack of open paragraphs and gathers their text and properties. When a
 * paragraph ends, it sends it to the writer as a heading, a list item or a block, or to the table
 * collector when it sits in a cell. Labels come from DocxNumbering in the order paragraphs close,
 * and a table reaches the writer only when it ends.
 */
#include <map>
#include <optional>
#include <vector>

#include "materials/convert/conversion_failure.h"
#include "materials/convert/docx_numbering.h"
#include "materials/convert/markdown_writer.h"
#include "materials/convert/office_materials.h"
#include "materials/convert/office_package.h"
#include "materials/convert/xml_reader.h"

namespace cfcore::convert {

namespace {

using Event = XmlReader::Event;

// A style's numbering, its own or the first in its basedOn chain.
struct StyleNumbering {
    // Set by a numPr element, even one that has no numId.
    bool listed = false;
    std::optional<std::string> numId;
    std::optional<int> level;
};

struct ParagraphStyle {
    int headingLevel = 0;
    StyleNumbering numbering;
    std::string basedOn;
};

// Styles based on styles: a longer chain (or a loop) is cut here.
constexpr int kMaxStyleChain = 32;

// "heading 2" or "Heading2" -> 2; "title" -> 1.
int headingLevelOfName(std::string_view name)
{
    const std::string lower = asciiLowerCase(name);
    if (lower == "title")
        return 1;
    std::string_view rest(lower);
    // "Heading 2" lowers to "heading 2"; the rest, " 2", loses its space, and the single digit
    // gives 2. "heading10" leaves "10", two characters, so it gives 0.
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
// level) and the numbering they give their paragraphs.
std::map<std::string, ParagraphStyle> readStyles(OfficePackage& package)
{
    std::map<std::string, ParagraphStyle> styles;
    const std::optional<std::string> xml = package.part("word/styles.xml");
    if (!xml)
        return styles;
    XmlReader reader(*xml, "word/styles.xml");
    std::optional<std::string> styleId;
    ParagraphStyle style;
    // Elements outside a paragraph style, where styleId is unset, are ignored; a style's values
    // are stored only at its end tag.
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
            // A style with no type counts as a paragraph style. Other types leave styleId unset,
            // so their children are skipped.
            if (reader.attribute("type").value_or("paragraph") == "paragraph")
                styleId = reader.attribute("styleId");
        } else if (!styleId) {
            continue;
        } else if (name == "rPr" || name == "pPrChange") {
            // Skipped so that names like numId inside run properties or old tracked properties are
            // not taken as the style's own.
            reader.skipElement();
        } else if (name == "name") {
            if (const int level = headingLevelOfName(reader.attribute("val").value_or("")))
                style.headingLevel = level;
        } else if (name == "basedOn") {
            style.basedOn = reader.attribute("val").value_or("");
        } else if (name == "outlineLvl" && style.headingLevel == 0) {
            // outlineLvl counts from 0, so val 0 gives heading 1. The fallback 9 means no heading.
            const int level = smallNumberOr(reader.attribute("val"), 9);
            if (level < 9)
                style.headingLevel = level + 1;
        } else if (name == "numPr") {
            style.numbering.listed = true;
        } else if (name == "numId") {
            style.numbering.numId = reader.attribute("val").value_or("");
        } else if (name == "ilvl") {
            style.numbering.level = smallNumberOr(reader.attribute("val"), 0);
        }
    }
    // What a style leaves out of its numbering it takes from the styles it
    // is based on, nearest first.
    std::map<std::string, StyleNumbering> resolved;
    // Resolved into a separate map, so each walk reads the bases' own numbering and not numbering
    // already inherited in this loop.
    for (const auto& [id, own] : styles) {
        StyleNumbering numbering = own.numbering;
        std::string base = own.basedOn;
        // The walk stops at an unknown base, at a style based on itself, or after 32 steps, which
        // also ends a loop through other styles. Only an unset numId or level is filled, so the
        // nearest base wins.
        for (int step = 0; step < kMaxStyleChain && !base.empty() && base != id; ++step) {
            const auto found = styles.find(base);
            if (found == styles.end())
                break;
            const StyleNumbering& inherited = found->second.numbering;
            numbering.listed = numbering.listed || inherited.listed;
            if (!numbering.numId)
                numbering.numId = inherited.numId;
            if (!numbering.level)
                numbering.level = inherited.level;
            base = found->second.basedOn;
        }
        resolved[id] = std::move(numbering);
    }
    for (auto& [id, entry] : styles)
        entry.numbering = std::move(resolved[id]);
    return styles;
}

class DocxReader final {
public:
    DocxReader(XmlReader& reader, const std::map<std::string, ParagraphStyle>& styles, DocxNumbering& numbering)
        : m_reader(reader)
        , m_styles(styles)
        , m_numbering(numbering)
    {
    }

    std::string read()
    {
        // Character data counts only inside a t element and goes to the innermost open paragraph.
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
        // Its own numbering, before its style's; numId 0 takes its style's
        // numbering away.
        bool hasNumbering = false;
        std::optional<std::string> numId;
        std::optional<int> listLevel;
        bool inProperties = false;
    };

    void onStart()
    {
        const std::string_view name = m_reader.name();
        if (name == "Fallback" || name == "delText" || name == "instrText" || name == "rPr" || name == "pPrChange") {
            // Fallback repeats what its AlternateContent chose; a change of
            // properties holds those before a tracked edit; the rest is no
            // text of the document's.
            m_reader.skipElement();
            return;
        }
        if (name == "p") {
            // Paragraphs go onto a stack, so a text box's paragraphs finish before the paragraph
            // holding them.
            m_paragraphs.emplace_back();
        } else if (name == "t") {
            m_inText = true;
        } else if (name == "tab") {
            // A tab inside pPr defines a tab stop, not text.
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
            // A span that cannot be read counts as one column.
            m_tables.setCellSpan(smallNumberOr(m_reader.attribute("val"), 1));
        } else if (!m_paragraphs.empty()) {
            Paragraph& paragraph = m_paragraphs.back();
            // pStyle, numPr, numId and ilvl belong to the paragraph only inside its pPr.
            if (name == "pPr")
                paragraph.inProperties = true;
            else if (paragraph.inProperties && name == "pStyle")
                paragraph.styleId = m_reader.attribute("val").value_or("");
            else if (paragraph.inProperties && name == "numPr")
                paragraph.hasNumbering = true;
            else if (paragraph.inProperties && name == "numId")
                paragraph.numId = m_reader.attribute("val").value_or("");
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
            // Only the innermost paragraph ends; the ones around it stay open.
            Paragraph paragraph = std::move(m_paragraphs.back());
            m_paragraphs.pop_back();
            finishParagraph(paragraph);
        } else if (name == "tc") {
            m_tables.endCell();
        } else if (name == "tr") {
            m_tables.endRow();
        } else if (name == "tbl") {
            // A table that gives no text adds no block.
            if (std::optional<std::string> table = m_tables.endTable())
                m_writer.addBlock(*table);
        }
    }

    void finishParagraph(const Paragraph& paragraph)
    {
        ParagraphStyle unknown;
        const auto found = m_styles.find(paragraph.styleId);
        if (found == m_styles.end())
            unknown.headingLevel = headingLevelOfName(paragraph.styleId);
        const ParagraphStyle& style = found != m_styles.end() ? found->second : unknown;
        // Counted wherever it stands, in a table too, as the document counts it.
        const std::optional<std::string> numId = paragraph.numId ? paragraph.numId : style.numbering.numId;
        // numId "0" turns numbering off even when the style lists the paragraph: a style with
        // numId 5 and a paragraph with numId 0 give an unlisted paragraph.
        const bool listed = numId != std::optional<std::string>("0") && (paragraph.hasNumbering || style.numbering.listed);
        std::optional<DocxNumbering::Label> label;
        // Only a listed paragraph with a numId asks for a label, which advances that list's count.
        // Its level is the paragraph's own, else the style's, and may be absent.
        if (listed && numId)
            label = m_numbering.next(*numId, paragraph.listLevel ? paragraph.listLevel : style.numbering.level,
                                     paragraph.styleId);
        const bool numbered = label && !label->bullet;
        const std::string own = trimmed(paragraph.text);
        // Cell text carries its label in front because a cell has no list item; outside cells the
        // writer gets the untrimmed text and the label apart.
        const std::string text = numbered && !own.empty() ? label->text + own : own;
        if (m_tables.inCell()) {
            m_tables.addCellParagraph(text);
            return;
        }
        // A heading style wins over any numbering.
        if (style.headingLevel > 0)
            m_writer.addHeading(style.headingLevel, text);
        else if (numbered && label->text.empty())
            m_writer.addBlock(paragraph.text);
        else if (numbered)
            m_writer.addListItem(label->level, paragraph.text, label->text);
        else if (listed)
            // A list the document does not define (or a bulleted one).
            m_writer.addListItem(label ? label->level : paragraph.listLevel.value_or(style.numbering.level.value_or(0)),
                                 paragraph.text);
        else
            m_writer.addBlock(paragraph.text);
    }

    XmlReader& m_reader;
    const std::map<std::string, ParagraphStyle>& m_styles;
    DocxNumbering& m_numbering;
    MarkdownWriter m_writer;
    TableCollector m_tables;
    // Paragraphs nest: a text box's paragraphs sit inside a run of another.
    std::vector<Paragraph> m_paragraphs;
    // True between a t element's start and end.
    bool m_inText = false;
};

} // namespace

std::string docxToMarkdown(std::string_view bytes)
{
    OfficePackage package(bytes, "Word 文档");
    const std::string documentPart = "word/document.xml";
    const std::map<std::string, ParagraphStyle> styles = readStyles(package);
    DocxNumbering numbering(package);
    const std::string xml = package.requiredPart(documentPart);
    XmlReader reader(xml, documentPart);
    std::string markdown = DocxReader(reader, styles, numbering).read();
    // A body without text gives the meeting nothing, as an empty PDF does.
    if (trimmed(markdown).empty())
        throw ConversionFailure("Word 文档中没有可提取的文字");
    return markdown;
}

} // namespace cfcore::convert
