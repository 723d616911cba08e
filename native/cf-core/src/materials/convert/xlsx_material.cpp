#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "materials/convert/conversion_failure.h"
#include "materials/convert/markdown_writer.h"
#include "materials/convert/office_materials.h"
#include "materials/convert/office_package.h"
#include "materials/convert/xml_reader.h"

namespace cfcore::convert {

namespace {

using Event = XmlReader::Event;

constexpr char kWorkbookPart[] = "xl/workbook.xml";
constexpr int kMaxColumns = 16384;

struct SheetEntry {
    std::string name;
    std::string part;
};

std::vector<SheetEntry> sheetEntries(OfficePackage& package)
{
    const std::string xml = package.requiredPart(kWorkbookPart);
    const std::map<std::string, std::string> targets = package.relationshipsOf(kWorkbookPart);
    std::vector<SheetEntry> sheets;
    XmlReader reader(xml, kWorkbookPart);
    for (Event event; (event = reader.next()) != Event::done;) {
        if (event != Event::start || reader.name() != "sheet")
            continue;
        const std::optional<std::string> id = reader.attribute("id", true);
        if (!id)
            continue;
        if (const auto found = targets.find(*id); found != targets.end())
            sheets.push_back({reader.attribute("name").value_or(""), found->second});
    }
    return sheets;
}

// The text of <si> or <is>: its <t> runs, without phonetic guides.
class RichTextCollector final {
public:
    // Answers whether the event belonged to the text.
    bool take(XmlReader& reader, Event event, std::string& text)
    {
        if (event == Event::start && reader.name() == "rPh") {
            reader.skipElement();
            return true;
        }
        if (event == Event::start && reader.name() == "t") {
            m_inText = true;
            return true;
        }
        if (event == Event::end && reader.name() == "t") {
            m_inText = false;
            return true;
        }
        if (event == Event::text && m_inText) {
            text += reader.text();
            return true;
        }
        return false;
    }

private:
    bool m_inText = false;
};

std::vector<std::string> readSharedStrings(OfficePackage& package)
{
    std::vector<std::string> strings;
    std::string partName = "xl/sharedStrings.xml";
    for (const auto& [id, target] : package.relationshipsOf(kWorkbookPart)) {
        (void)id;
        if (target.size() >= 17 && target.compare(target.size() - 17, 17, "sharedStrings.xml") == 0)
            partName = target;
    }
    const std::optional<std::string> xml = package.part(partName);
    if (!xml)
        return strings;
    XmlReader reader(*xml, partName);
    RichTextCollector collector;
    bool inItem = false;
    for (Event event; (event = reader.next()) != Event::done;) {
        if (event == Event::start && reader.name() == "si") {
            strings.emplace_back();
            inItem = true;
        } else if (event == Event::end && reader.name() == "si") {
            inItem = false;
        } else if (inItem) {
            collector.take(reader, event, strings.back());
        }
    }
    return strings;
}

// "AB12" -> 27 (zero-based column), or -1.
int columnOfReference(std::string_view reference)
{
    int column = 0;
    std::size_t letters = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
        if (++letters > 3 || column > kMaxColumns)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

using SparseRow = std::vector<std::pair<int, std::string>>;

class SheetReader final {
public:
    SheetReader(XmlReader& reader, const std::vector<std::string>& sharedStrings)
        : m_reader(reader)
        , m_sharedStrings(sharedStrings)
    {
    }

    std::vector<SparseRow> read()
    {
        for (Event event; (event = m_reader.next()) != Event::done;) {
            if (m_inCell && m_inInline && m_inlineText.take(m_reader, event, m_cellText))
                continue;
            if (event == Event::start)
                onStart();
            else if (event == Event::end)
                onEnd();
            else if (m_inValue)
                m_cellValue += m_reader.text();
        }
        return std::move(m_rows);
    }

private:
    void onStart()
    {
        const std::string_view name = m_reader.name();
        if (name == "row") {
            m_rows.emplace_back();
            m_nextColumn = 0;
        } else if (name == "c") {
            m_inCell = true;
            m_cellType = m_reader.attribute("t").value_or("n");
            const std::optional<std::string> reference = m_reader.attribute("r");
            const int column = reference ? columnOfReference(*reference) : m_nextColumn;
            m_cellColumn = column < 0 ? m_nextColumn : column;
            m_cellValue.clear();
            m_cellText.clear();
        } else if (m_inCell && name == "v") {
            m_inValue = true;
        } else if (m_inCell && name == "is") {
            m_inInline = true;
        } else if (m_inCell && name == "f") {
            m_reader.skipElement();
        }
    }

    void onEnd()
    {
        const std::string_view name = m_reader.name();
        if (name == "v") {
            m_inValue = false;
        } else if (name == "is") {
            m_inInline = false;
        } else if (name == "c" && m_inCell) {
            m_inCell = false;
            m_nextColumn = std::min(m_cellColumn + 1, kMaxColumns);
            std::string text = cellText();
            if (!trimmed(text).empty() && !m_rows.empty())
                m_rows.back().emplace_back(m_cellColumn, std::move(text));
        }
    }

    std::string cellText() const
    {
        if (m_cellType == "inlineStr")
            return m_cellText;
        if (m_cellType == "s") {
            std::size_t position = 0;
            bool digits = !m_cellValue.empty();
            for (const char c : m_cellValue) {
                if (c < '0' || c > '9' || position > m_sharedStrings.size()) {
                    digits = false;
                    break;
                }
                position = position * 10 + static_cast<std::size_t>(c - '0');
            }
            return digits && position < m_sharedStrings.size() ? m_sharedStrings[position] : std::string();
        }
        if (m_cellType == "b")
            return m_cellValue == "1" ? "TRUE" : "FALSE";
        return m_cellValue;
    }

    XmlReader& m_reader;
    const std::vector<std::string>& m_sharedStrings;
    std::vector<SparseRow> m_rows;
    RichTextCollector m_inlineText;
    std::string m_cellType;
    std::string m_cellValue;
    std::string m_cellText;
    int m_cellColumn = 0;
    int m_nextColumn = 0;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
};

// The sheet's filled rows, from its first to its last filled column.
std::vector<TableRow> denseRows(const std::vector<SparseRow>& rows, const std::string& sheetName)
{
    int first = kMaxColumns;
    int last = -1;
    std::size_t filledRows = 0;
    for (const SparseRow& row : rows) {
        if (row.empty())
            continue;
        ++filledRows;
        for (const auto& [column, text] : row) {
            first = std::min(first, column);
            last = std::max(last, column);
        }
    }
    if (last < 0)
        return {};
    const auto width = static_cast<std::size_t>(last - first + 1);
    if (filledRows * width > kMaxSheetCells)
        throw ConversionFailure("工作表「" + sheetName + "」过大，无法转换");
    std::vector<TableRow> table;
    table.reserve(filledRows);
    for (const SparseRow& row : rows) {
        if (row.empty())
            continue;
        TableRow& dense = table.emplace_back(width);
        for (const auto& [column, text] : row)
            dense[static_cast<std::size_t>(column - first)] = text;
    }
    return table;
}

} // namespace

std::string xlsxToMarkdown(std::string_view bytes)
{
    OfficePackage package(bytes, "Excel 工作簿");
    const std::vector<SheetEntry> sheets = sheetEntries(package);
    const std::vector<std::string> sharedStrings = readSharedStrings(package);
    MarkdownWriter writer;
    int number = 0;
    for (const SheetEntry& sheet : sheets) {
        ++number;
        const std::optional<std::string> xml = package.part(sheet.part);
        if (!xml)
            continue;
        const std::string name = sheet.name.empty() ? "工作表 " + std::to_string(number) : sheet.name;
        XmlReader reader(*xml, sheet.part);
        const std::vector<TableRow> table = denseRows(SheetReader(reader, sharedStrings).read(), name);
        writer.addHeading(2, name);
        writer.addBlock(markdownTable(table));
    }
    return writer.take();
}

} // namespace cfcore::convert
