/*
 * Converts a PowerPoint package into Markdown with one level-2 heading per slide, followed by that
 * slide's text. slideParts reads presentation.xml and resolves each sldId through the
 * presentation's relationships into a slide part, in showing order. Each slide part goes through
 * its own XmlReader and SlideReader, which make a single pass over the XML events. Paragraphs from
 * the first title placeholder become the heading; other shapes' paragraphs and TableCollector's
 * tables become blocks. pptxToMarkdown throws ConversionFailure when no slide gives a title or a
 * non-blank block.
 */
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

constexpr char kPresentationPart[] = "ppt/presentation.xml";

// The slide parts in the order the presentation shows them.
std::vector<std::string> slideParts(OfficePackage& package)
{
    const std::string xml = package.requiredPart(kPresentationPart);
    const std::map<std::string, std::string> targets = package.relationshipsOf(kPresentationPart);
    std::vector<std::string> slides;
    XmlReader reader(xml, kPresentationPart);
    // The sldId elements appear in the order the slides are shown, so the vector keeps that order;
    // an id whose relationship has no target is dropped rather than failing the whole file.
    for (Event event; (event = reader.next()) != Event::done;) {
        if (event != Event::start || reader.name() != "sldId")
            continue;
        const std::optional<std::string> id = reader.attribute("id", true);
        if (!id)
            continue;
        if (const auto found = targets.find(*id); found != targets.end())
            slides.push_back(found->second);
    }
    return slides;
}

// title stays empty when no title placeholder had text; blocks holds body paragraphs and rendered
// tables in the order their shapes or tables closed.
struct Slide {
    std::string title;
    std::vector<std::string> blocks;
};

// Meant for a single read call, which moves the collected slide out. Paragraph text, the current
// shape's placeholder and its paragraphs are shared state between onStart, onEnd and finishShape.
class SlideReader final {
public:
    explicit SlideReader(XmlReader& reader)
        : m_reader(reader)
    {
    }

    Slide read()
    {
        // Text is kept only between <t> and </t> while a paragraph is open, so text in any other
        // element never reaches the output.
        for (Event event; (event = m_reader.next()) != Event::done;) {
            if (event == Event::start)
                onStart();
            else if (event == Event::end)
                onEnd();
            else if (m_inText && m_paragraph)
                *m_paragraph += m_reader.text();
        }
        return std::move(m_slide);
    }

private:
    void onStart()
    {
        const std::string_view name = m_reader.name();
        // A Fallback holds another rendering of content already given beside it, so skipping it
        // keeps the same text from being read twice.
        if (name == "Fallback") {
            m_reader.skipElement();
        } else if (name == "sp") {
            // Each shape starts with no placeholder type and no paragraphs; otherwise a footer's
            // or title's paragraphs could leak into the next shape.
            m_placeholder.clear();
            m_shapeParagraphs.clear();
        } else if (name == "ph") {
            // A placeholder with no type attribute counts as "body", which finishShape treats like
            // any ordinary shape.
            m_placeholder = m_reader.attribute("type").value_or("body");
        } else if (name == "p") {
            m_paragraph.emplace();
        } else if (name == "t") {
            m_inText = true;
        } else if (name == "br") {
            if (m_paragraph)
                *m_paragraph += '\n';
        } else if (name == "tbl") {
            m_tables.startTable();
        } else if (name == "tr") {
            m_tables.startRow();
        } else if (name == "tc") {
            // The cell's gridSpan is handed on, with 1 as the fallback given to smallNumberOr.
            m_tables.startCell(smallNumberOr(m_reader.attribute("gridSpan"), 1));
        }
    }

    void onEnd()
    {
        const std::string_view name = m_reader.name();
        if (name == "t") {
            m_inText = false;
        } else if (name == "p") {
            // An end tag with no open paragraph is ignored, so nothing is appended twice.
            if (!m_paragraph)
                return;
            // Paragraphs inside a table cell belong to the table and never become blocks of their
            // own.
            if (m_tables.inCell())
                m_tables.addCellParagraph(*m_paragraph);
            else
                m_shapeParagraphs.push_back(std::move(*m_paragraph));
            m_paragraph.reset();
        } else if (name == "sp") {
            finishShape();
        } else if (name == "tc") {
            m_tables.endCell();
        } else if (name == "tr") {
            m_tables.endRow();
        } else if (name == "tbl") {
            // When endTable gives nothing back, the slide gets no block for that table.
            if (std::optional<std::string> table = m_tables.endTable())
                m_slide.blocks.push_back(std::move(*table));
        }
    }

    void finishShape()
    {
        // Slide numbers, dates and footers repeat on every slide.
        if (m_placeholder == "sldNum" || m_placeholder == "dt" || m_placeholder == "ftr")
            return;
        // Only the first title shape that has text fills the title, its non-blank paragraphs
        // joined by single spaces; with the title already set, a later title shape falls through
        // and its paragraphs become ordinary blocks.
        if ((m_placeholder == "title" || m_placeholder == "ctrTitle") && m_slide.title.empty()) {
            for (const std::string& paragraph : m_shapeParagraphs) {
                const std::string text = trimmed(paragraph);
                if (text.empty())
                    continue;
                if (!m_slide.title.empty())
                    m_slide.title += ' ';
                m_slide.title += text;
            }
            return;
        }
        for (std::string& paragraph : m_shapeParagraphs)
            m_slide.blocks.push_back(std::move(paragraph));
        m_shapeParagraphs.clear();
    }

    XmlReader& m_reader;
    Slide m_slide;
    TableCollector m_tables;
    std::string m_placeholder;
    std::vector<std::string> m_shapeParagraphs;
    std::optional<std::string> m_paragraph;
    bool m_inText = false;
};

} // namespace

std::string pptxToMarkdown(std::string_view bytes)
{
    OfficePackage package(bytes, "PowerPoint 演示文稿");
    MarkdownWriter writer;
    int number = 0;
    bool anyText = false;
    for (const std::string& part : slideParts(package)) {
        // The number counts every listed slide, including one whose part is missing, so a fallback
        // heading keeps the slide's position.
        ++number;
        const std::optional<std::string> xml = package.part(part);
        if (!xml)
            continue;
        XmlReader reader(*xml, part);
        const Slide slide = SlideReader(reader).read();
        // An untitled slide gets a numbered heading: for example, the third slide with no title
        // text becomes "幻灯片 3".
        writer.addHeading(2, slide.title.empty() ? "幻灯片 " + std::to_string(number) : slide.title);
        anyText = anyText || !slide.title.empty();
        for (const std::string& block : slide.blocks) {
            anyText = anyText || !trimmed(block).empty();
            writer.addBlock(block);
        }
    }
    // Numbered headings alone are no text of the slides.
    if (!anyText)
        throw ConversionFailure("PowerPoint 演示文稿中没有可提取的文字");
    return writer.take();
}

} // namespace cfcore::convert
