/*
 * Builds Markdown text from converted documents. MarkdownWriter appends headings, paragraphs and
 * list items, with blank lines between blocks and single newlines between consecutive list items,
 * and throws ConversionFailure once the text passes kMaxMarkdownBytes. TableCollector receives
 * table events as a stack of open tables. The outermost table becomes a pipe table through
 * markdownTable, while a nested one is flattened into the text of its enclosing cell. trimmed
 * strips whitespace, including one three-byte sequence, from both ends and is applied to all text
 * before it is written.
 */
#include "materials/convert/markdown_writer.h"

#include <algorithm>

#include "materials/convert/conversion_failure.h"

namespace cfcore::convert {

namespace {

std::string tableCell(std::string_view text)
{
    std::string cell;
    cell.reserve(text.size());
    bool lastSpace = false;
    // Line breaks and tabs collapse into one space, also right after an ordinary space, because a
    // pipe-table row must stay on one line; a literal pipe is escaped so it cannot split the cell.
    for (const char c : trimmed(text)) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!lastSpace)
                cell += ' ';
            lastSpace = true;
            continue;
        }
        lastSpace = c == ' ';
        if (c == '|')
            cell += '\\';
        cell += c;
    }
    return cell;
}

bool isSpaceAt(std::string_view text, std::size_t at, std::size_t& width)
{
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        width = 1;
        return true;
    }
    if (text.substr(at, 3) == "\xE3\x80\x80") {
        width = 3;
        return true;
    }
    return false;
}

} // namespace

std::string markdownTable(const std::vector<TableRow>& rows)
{
    std::size_t columns = 0;
    for (const TableRow& row : rows)
        columns = std::max(columns, row.size());
    // No rows, or only empty rows, give no table at all.
    if (columns == 0)
        return {};
    std::string table;
    auto appendRow = [&table, columns](const TableRow* row) {
        table += '|';
        for (std::size_t column = 0; column < columns; ++column) {
            table += ' ';
            if (row && column < row->size())
                table += tableCell((*row)[column]);
            else if (!row)
                table += "---";
            table += " |";
        }
        table += '\n';
    };
    // The first row is the header, followed by the --- separator row; rows shorter than the widest
    // are padded with empty cells.
    appendRow(&rows.front());
    appendRow(nullptr);
    for (std::size_t i = 1; i < rows.size(); ++i)
        appendRow(&rows[i]);
    // Drops the newline after the last row.
    table.pop_back();
    return table;
}

std::string trimmed(std::string_view text)
{
    std::size_t width = 0;
    while (!text.empty() && isSpaceAt(text, 0, width))
        text.remove_prefix(width);
    while (!text.empty()) {
        // The three-byte space is tried first at the last three bytes; requiring width 3 skips the
        // case where only a one-byte space sits at that offset.
        if (text.size() >= 3 && isSpaceAt(text, text.size() - 3, width) && width == 3) {
            text.remove_suffix(3);
            continue;
        }
        if (!isSpaceAt(text, text.size() - 1, width) || width != 1)
            break;
        text.remove_suffix(1);
    }
    return std::string(text);
}

void TableCollector::startTable()
{
    m_tables.emplace_back();
}

void TableCollector::startRow()
{
    if (m_tables.empty())
        return;
    Table& table = m_tables.back();
    table.rows.emplace_back();
    table.rowOpen = true;
}

void TableCollector::startCell(int span)
{
    if (m_tables.empty())
        return;
    Table& table = m_tables.back();
    // A cell with no open row opens one first.
    if (!table.rowOpen)
        startRow();
    table.cellOpen = true;
    table.cellSpan = span;
    table.cell.clear();
}

void TableCollector::setCellSpan(int span)
{
    if (inCell())
        m_tables.back().cellSpan = span;
}

void TableCollector::addCellParagraph(std::string_view text)
{
    if (!inCell())
        return;
    std::string& cell = m_tables.back().cell;
    const std::string paragraph = trimmed(text);
    if (paragraph.empty())
        return;
    if (!cell.empty())
        cell += ' ';
    cell += paragraph;
}

void TableCollector::endCell()
{
    if (inCell())
        closeCell(m_tables.back().cellSpan);
}

void TableCollector::closeCell(int span)
{
    Table& table = m_tables.back();
    table.rows.back().push_back(std::move(table.cell));
    // A spanning cell adds span-1 empty cells, at most 63, so later cells stay under their header:
    // span 3 gives the text plus two empties.
    for (int i = 1; i < std::min(span, 64); ++i)
        table.rows.back().emplace_back();
    table.cell.clear();
    table.cellOpen = false;
}

void TableCollector::endRow()
{
    if (m_tables.empty())
        return;
    Table& table = m_tables.back();
    // A cell the document left open is one cell wide.
    if (table.cellOpen)
        closeCell(1);
    table.rowOpen = false;
}

std::optional<std::string> TableCollector::endTable()
{
    if (m_tables.empty())
        return std::nullopt;
    endRow();
    std::vector<TableRow> rows = std::move(m_tables.back().rows);
    m_tables.pop_back();
    // Rows with no cells are dropped; a row of empty cells stays.
    std::erase_if(rows, [](const TableRow& row) { return row.empty(); });
    if (!m_tables.empty()) {
        // A nested table's text, row by row, goes to the cell it sits in.
        for (const TableRow& row : rows) {
            std::string line;
            for (const std::string& cell : row) {
                if (cell.empty())
                    continue;
                if (!line.empty())
                    line += ' ';
                line += cell;
            }
            // Each nested row becomes one paragraph of its non-empty cells joined by spaces, added
            // to the enclosing table's open cell; with no open cell it is discarded.
            addCellParagraph(line);
        }
        return std::nullopt;
    }
    return markdownTable(rows);
}

bool TableCollector::inCell() const
{
    return !m_tables.empty() && m_tables.back().cellOpen;
}

void MarkdownWriter::addBlock(std::string_view block)
{
    const std::string text = trimmed(block);
    if (text.empty())
        return;
    if (!m_text.empty())
        m_text += "\n\n";
    m_text += text;
    // A block ends any list, so the next list item is preceded by a blank line.
    m_inList = false;
    checkSize();
}

void MarkdownWriter::checkSize() const
{
    // Stopped as soon as it is past, not after the whole file was read.
    if (m_text.size() > kMaxMarkdownBytes)
        throw ConversionFailure("转换后的文字超过 " + std::to_string(kMaxMarkdownBytes >> 20)
                                + " MB，请拆分文件后重试");
}

void MarkdownWriter::addHeading(int level, std::string_view text)
{
    std::string title = trimmed(text);
    if (title.empty())
        return;
    // A newline would end a Markdown heading, so newlines become spaces; the level is clamped to
    // 1..6 hashes.
    std::replace(title.begin(), title.end(), '\n', ' ');
    addBlock(std::string(static_cast<std::size_t>(std::clamp(level, 1, 6)), '#') + ' ' + title);
}

void MarkdownWriter::addListItem(int level, std::string_view text, std::string_view marker)
{
    const std::string item = trimmed(text);
    if (item.empty())
        return;
    if (!m_text.empty())
        m_text += m_inList ? "\n" : "\n\n";
    // Two spaces of indent per level, with the level clamped to 0..8; the marker is written
    // exactly as given.
    m_text += std::string(static_cast<std::size_t>(std::clamp(level, 0, 8)) * 2, ' ');
    m_text += marker;
    m_text += item;
    m_inList = true;
    checkSize();
}

} // namespace cfcore::convert
