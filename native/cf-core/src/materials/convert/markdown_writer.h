#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cfcore::convert {

using TableRow = std::vector<std::string>;

// A table's text as a Markdown table: the first row as its header, every
// row as wide as the widest, each cell on one line with its pipes escaped.
std::string markdownTable(const std::vector<TableRow>& rows);

// `text` without leading and trailing white space (ASCII and the
// ideographic space).
std::string trimmed(std::string_view text);

// The tables of a document as they are read, nested ones included: a
// table inside a cell becomes that cell's text.
class TableCollector final {
public:
    void startTable();
    void startRow();
    // A cell `span` cells wide: the merged ones after it stay empty.
    void startCell(int span = 1);
    // For formats that give the span inside the cell.
    void setCellSpan(int span);
    // Text goes to the innermost open cell; paragraphs in one cell are
    // joined by a space.
    void addCellParagraph(std::string_view text);
    void endCell();
    void endRow();
    // The outermost table's Markdown once it ends, else nothing.
    std::optional<std::string> endTable();
    bool inCell() const;

private:
    struct Table {
        std::vector<TableRow> rows;
        bool rowOpen = false;
        bool cellOpen = false;
        int cellSpan = 1;
        std::string cell;
    };
    void closeCell(int span);

    std::vector<Table> m_tables;
};

// Collects the blocks of a document (paragraphs, headings, tables) with
// one empty line between them; empty blocks are dropped. Throws
// ConversionFailure once the text passes kMaxMarkdownBytes.
class MarkdownWriter final {
public:
    void addBlock(std::string_view block);
    void addHeading(int level, std::string_view text);
    // Items marked by `marker` ("- ", or a number as "1. "), indented by
    // `level`; items in a row share their block.
    void addListItem(int level, std::string_view text, std::string_view marker = "- ");
    bool empty() const { return m_text.empty(); }
    std::string take() { return std::move(m_text); }

private:
    void checkSize() const;

    std::string m_text;
    bool m_inList = false;
};

} // namespace cfcore::convert
