/*
 * Converts an Excel workbook into Markdown with one table per sheet. xlsxToMarkdown first reads
 * three inputs shared by every sheet: the sheet list and date system from the workbook, the
 * shared-string table, and a date kind for each cell style. Each sheet part is then streamed
 * through SheetReader, which keeps non-blank cells as sparse rows of column and text. denseRows
 * lays these rows out over the span from the first to the last filled column, and markdownTable
 * renders the result under the sheet's heading. Cell counts are checked against kMaxSheetCells
 * both while reading and after the layout.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
// One past the largest zero-based column columnOfReference accepts; onEnd also caps the implied
// next column with it.
constexpr int kMaxColumns = 16384;

struct SheetEntry {
    std::string name;
    std::string part;
};

// sheets keeps workbook.xml's order; each name is as written, and may be empty.
struct Workbook {
    std::vector<SheetEntry> sheets;
    // Serial day 0 is 1904-01-01 instead of 1900's.
    bool date1904 = false;
};

bool isTrue(const std::optional<std::string>& value)
{
    // An absent attribute compares unequal to both values, so it counts as false.
    return value == std::optional<std::string>("1") || value == std::optional<std::string>("true");
}

Workbook readWorkbook(OfficePackage& package)
{
    const std::string xml = package.requiredPart(kWorkbookPart);
    const std::map<std::string, std::string> targets = package.relationshipsOf(kWorkbookPart);
    Workbook workbook;
    XmlReader reader(xml, kWorkbookPart);
    for (Event event; (event = reader.next()) != Event::done;) {
        if (event != Event::start)
            continue;
        if (reader.name() == "workbookPr") {
            // Only the date1904 attribute is read; an absent one leaves the 1900 system.
            workbook.date1904 = isTrue(reader.attribute("date1904"));
            continue;
        }
        if (reader.name() != "sheet")
            continue;
        const std::optional<std::string> id = reader.attribute("id", true);
        if (!id)
            continue;
        // A sheet whose relationship id has no target is left out; an empty name is replaced later
        // by a numbered one.
        if (const auto found = targets.find(*id); found != targets.end())
            workbook.sheets.push_back({reader.attribute("name").value_or(""), found->second});
    }
    return workbook;
}

// What a number format shows of a serial number.
enum class DateKind { none, date, time, dateTime };

DateKind builtInDateKind(int numFmtId)
{
    // Built-in format ids carry no format code in the file, so their kinds come from this fixed
    // table; ids that are not listed, such as the elapsed-time id 46, stay numbers.
    if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 31) || numFmtId == 36
        || (numFmtId >= 50 && numFmtId <= 58))
        return DateKind::date;
    if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 32 && numFmtId <= 35) || numFmtId == 45 || numFmtId == 47)
        return DateKind::time;
    if (numFmtId == 22)
        return DateKind::dateTime;
    return DateKind::none;
}

// A format code's kind from its date and time letters, leaving out quoted
// text, escaped characters and bracketed colours or locales. Elapsed times
// ("[h]:mm") are durations, not times of day, and stay numbers.
DateKind customDateKind(std::string_view code)
{
    bool date = false;
    bool time = false;
    bool month = false;
    for (std::size_t at = 0; at < code.size(); ++at) {
        const char c = code[at];
        // Quoted literals are skipped whole; an unclosed quote ends the scan.
        if (c == '"') {
            const std::size_t close = code.find('"', at + 1);
            at = close == std::string_view::npos ? code.size() : close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++at;
        } else if (c == '[') {
            const std::size_t close = code.find(']', at + 1);
            const std::string_view inside = code.substr(at + 1, close == std::string_view::npos ? 0 : close - at - 1);
            const char first = inside.empty() ? '\0' : static_cast<char>(inside[0] | 0x20);
            // An elapsed-time bracket such as [h] or [mm] marks a duration, so the whole code is
            // no date; other brackets, such as [Red] or [$-409], are skipped.
            if (first == 'h' || first == 'm' || first == 's')
                return DateKind::none;
            at = close == std::string_view::npos ? code.size() : close;
        } else if (c == ';') {
            // Only the first section, the one for positive numbers, decides the kind.
            break;
        } else {
            // OR-ing with 0x20 lowercases ASCII letters, so "YYYY" and "yyyy" count alike.
            const char lower = static_cast<char>(c | 0x20);
            date = date || lower == 'y' || lower == 'd';
            time = time || lower == 'h' || lower == 's';
            month = month || lower == 'm';
        }
    }
    // "m" is a month beside days or years, a minute beside hours or seconds.
    if (month && !time)
        date = true;
    // Traced: "yyyy-mm-dd" has y, m and d, so it is a date; "h:mm" has h and m, so m is read as
    // minutes and it is a time; "General" has none of these letters.
    if (date && time)
        return DateKind::dateTime;
    return date ? DateKind::date : time ? DateKind::time : DateKind::none;
}

// The kind of each cell style (<xf> of <cellXfs>, by position).
std::vector<DateKind> readCellDateKinds(OfficePackage& package)
{
    std::string partName = "xl/styles.xml";
    // The styles part is found through a workbook relationship whose target ends in "styles.xml",
    // with the usual path as the fallback.
    for (const auto& [id, target] : package.relationshipsOf(kWorkbookPart)) {
        (void)id;
        if (target.size() >= 10 && target.compare(target.size() - 10, 10, "styles.xml") == 0)
            partName = target;
    }
    std::vector<DateKind> kinds;
    const std::optional<std::string> xml = package.part(partName);
    // Without a styles part the vector is empty, and every numeric cell keeps its raw value.
    if (!xml)
        return kinds;
    std::map<int, DateKind> custom;
    XmlReader reader(*xml, partName);
    bool inCellStyles = false;
    for (Event event; (event = reader.next()) != Event::done;) {
        if (event == Event::end && reader.name() == "cellXfs") {
            inCellStyles = false;
            continue;
        }
        if (event != Event::start)
            continue;
        const std::string_view name = reader.name();
        // This relies on numFmts coming before cellXfs in the part, as the schema orders them, so
        // each custom id is known before an xf uses it.
        if (name == "numFmt") {
            const int id = smallNumberOr(reader.attribute("numFmtId"), -1);
            if (id >= 0)
                custom[id] = customDateKind(reader.attribute("formatCode").value_or(""));
        } else if (name == "cellXfs") {
            inCellStyles = true;
        } else if (inCellStyles && name == "xf") {
            // A custom format with the same id takes precedence over the built-in table, and an xf
            // with no numFmtId means format 0.
            const int id = smallNumberOr(reader.attribute("numFmtId"), 0);
            const auto found = custom.find(id);
            kinds.push_back(found != custom.end() ? found->second : builtInDateKind(id));
            reader.skipElement();
        }
    }
    return kinds;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    // Shifts the epoch to 0000-03-01 so that the leap day falls last in a year, then splits into
    // 400-year eras of 146097 days. Traced for days 0: era 4, dayOfEra 135080, yearOfEra 369,
    // dayOfYear 306, shifted 10, giving day 1, month 1 and year 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// A serial date and time as ISO 8601 ("2026-03-15", "14:30:00",
// "2026-03-15T14:30:00"); nothing when the value is no serial a date can be.
std::optional<std::string> isoDateTime(const std::string& value, DateKind kind, bool date1904)
{
    // Only digits, sign, point and exponent characters are allowed, and strtod must then use the
    // whole string, so text like "inf" or "0x1" is no serial.
    if (value.empty() || value.find_first_not_of("0123456789.-+eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double serial = std::strtod(value.c_str(), &end);
    // 9999-12-31 is the last day a sheet can hold.
    if (end != value.c_str() + value.size() || !(serial >= 0) || serial >= 2958466)
        return std::nullopt;
    auto wholeDays = static_cast<std::int64_t>(serial);
    // The fraction of a day is rounded to whole seconds: 0.75 gives 64800 seconds, 18:00:00.
    auto seconds = static_cast<std::int64_t>((serial - static_cast<double>(wholeDays)) * 86400.0 + 0.5);
    // Rounding can reach a full day: 0.9999999 gives 86400 seconds, which becomes the next day at
    // 00:00:00.
    if (seconds >= 86400) {
        ++wholeDays;
        seconds -= 86400;
    }
    char text[40];
    std::string dateText;
    if (!date1904 && wholeDays == 60) {
        // Day 60 is the 29 February 1900 that a spreadsheet counts and the calendar never had.
        dateText = "1900-02-29";
    } else {
        // Day 1 is 1900-01-01 (or 1904-01-02); from day 61 on the missing leap day is made up for.
        const std::int64_t fromEpoch = date1904         ? wholeDays - 24107
                                       : wholeDays < 60 ? wholeDays - 25568
                                                        : wholeDays - 25569;
        std::int64_t year = 0;
        unsigned month = 0;
        unsigned day = 0;
        civilFromDays(fromEpoch, year, month, day);
        std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
        dateText = text;
    }
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    switch (kind) {
    case DateKind::date:
        return dateText;
    case DateKind::time:
        return std::string(text);
    case DateKind::dateTime:
        return dateText + "T" + text;
    case DateKind::none:
        break;
    }
    // Only reached with DateKind::none, which callers never pass here.
    return std::nullopt;
}

// The text of <si> or <is>: its <t> runs, without phonetic guides.
class RichTextCollector final {
public:
    // Answers whether the event belonged to the text.
    bool take(XmlReader& reader, Event event, std::string& text)
    {
        // Phonetic runs hold <t> elements of their own, so skipping the whole element keeps their
        // readings out of the text.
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
        // Returning true means the caller must not handle the event itself.
        if (event == Event::text && m_inText) {
            text += reader.text();
            return true;
        }
        return false;
    }

private:
    bool m_inText = false;
};

// Builds the table that "s" cells index into; each <si> adds one entry, even an empty one, so
// positions keep matching indices.
std::vector<std::string> readSharedStrings(OfficePackage& package)
{
    std::vector<std::string> strings;
    std::string partName = "xl/sharedStrings.xml";
    // As with styles, the part is found through a relationship target ending in
    // "sharedStrings.xml", with the usual path as the fallback.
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
        // Letters count in bijective base 26: "AB12" gives A = 1, then 1 × 26 + 2 = 28, and the
        // digits stop the loop, so the result is 27.
        column = column * 26 + (c - 'A' + 1);
        // More than three letters, or a column past "XFD" (16384), fails rather than overflowing.
        if (++letters > 3 || column > kMaxColumns)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

using SparseRow = std::vector<std::pair<int, std::string>>;

// Collects one sheet's non-blank cells as sparse rows. The references point at the caller's
// locals, which must outlive read, and read is meant to be called once since it moves the rows
// out.
class SheetReader final {
public:
    SheetReader(XmlReader& reader, const std::string& sheetName, const std::vector<std::string>& sharedStrings,
                const std::vector<DateKind>& dateKinds, bool date1904)
        : m_reader(reader)
        , m_sheetName(sheetName)
        , m_sharedStrings(sharedStrings)
        , m_dateKinds(dateKinds)
        , m_date1904(date1904)
    {
    }

    std::vector<SparseRow> read()
    {
        for (Event event; (event = m_reader.next()) != Event::done;) {
            // While inside an inline string, the collector sees each event first; events it takes
            // never reach onStart or onEnd.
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
            m_cellStyle = m_reader.attribute("s").value_or("");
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
            // Formulas are skipped, so a cell shows only the cached value from its <v>.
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
            // The cap keeps columnless cells from counting past the last column.
            m_nextColumn = std::min(m_cellColumn + 1, kMaxColumns);
            std::string text = cellText();
            // Whitespace-only cells are dropped, and so is any cell outside a <row>; the count
            // fails early, before the dense check in denseRows.
            if (!trimmed(text).empty() && !m_rows.empty()) {
                if (++m_filledCells > kMaxSheetCells)
                    throw ConversionFailure("工作表「" + m_sheetName + "」过大，无法转换");
                m_rows.back().emplace_back(m_cellColumn, std::move(text));
            }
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
                // Parsing stops once the running index exceeds the table size, which also keeps it
                // from overflowing; a non-digit or out-of-range index gives an empty cell.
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
        // Only numeric cells with a date-style s attribute are formatted as dates; a value that is
        // no valid serial falls back to the raw text below.
        if (m_cellType == "n" && !m_cellStyle.empty()) {
            const std::size_t style = styleIndex();
            if (style < m_dateKinds.size() && m_dateKinds[style] != DateKind::none) {
                if (std::optional<std::string> iso = isoDateTime(m_cellValue, m_dateKinds[style], m_date1904))
                    return std::move(*iso);
            }
        }
        return m_cellValue;
    }

    // Answers m_dateKinds.size() for anything that is not a valid index, which fails the bounds
    // check in cellText.
    std::size_t styleIndex() const
    {
        std::size_t index = 0;
        for (const char c : m_cellStyle) {
            if (c < '0' || c > '9' || index > m_dateKinds.size())
                return m_dateKinds.size();
            index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        return index;
    }

    XmlReader& m_reader;
    const std::string& m_sheetName;
    const std::vector<std::string>& m_sharedStrings;
    const std::vector<DateKind>& m_dateKinds;
    bool m_date1904;
    std::vector<SparseRow> m_rows;
    RichTextCollector m_inlineText;
    std::string m_cellType;
    std::string m_cellStyle;
    std::string m_cellValue;
    std::string m_cellText;
    std::size_t m_filledCells = 0;
    int m_cellColumn = 0;
    // The column a cell without a reference takes; reset to 0 at each row.
    int m_nextColumn = 0;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
};

// The sheet's filled rows, from its first to its last filled column.
std::vector<TableRow> denseRows(const std::vector<SparseRow>& rows, const std::string& sheetName)
{
    // Blank rows are dropped and the leading and trailing blank columns trimmed: cells only in
    // columns 2 and 4 give width 3, with column 2 at index 0 and an empty index 1.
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
    // The filled rows times the trimmed width bound the layout's size, which can be far more than
    // the filled cells counted in onEnd.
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
    const Workbook workbook = readWorkbook(package);
    const std::vector<std::string> sharedStrings = readSharedStrings(package);
    const std::vector<DateKind> dateKinds = readCellDateKinds(package);
    MarkdownWriter writer;
    int number = 0;
    bool anyCell = false;
    for (const SheetEntry& sheet : workbook.sheets) {
        // The number counts every listed sheet, including one with a missing part, so a fallback
        // name keeps the sheet's position.
        ++number;
        const std::optional<std::string> xml = package.part(sheet.part);
        if (!xml)
            continue;
        const std::string name = sheet.name.empty() ? "工作表 " + std::to_string(number) : sheet.name;
        XmlReader reader(*xml, sheet.part);
        const std::vector<TableRow> table =
            denseRows(SheetReader(reader, name, sharedStrings, dateKinds, workbook.date1904).read(), name);
        anyCell = anyCell || !table.empty();
        writer.addHeading(2, name);
        // A sheet with no cells still gets its heading and whatever markdownTable makes of an
        // empty table.
        writer.addBlock(markdownTable(table));
    }
    if (!anyCell)
        throw ConversionFailure("Excel 工作簿中没有可提取的文字");
    return writer.take();
}

} // namespace cfcore::convert
