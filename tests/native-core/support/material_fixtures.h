#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cfcore::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// A ZIP holding `entries` (name, content), deflated.
void writeZip(const std::string& path, const ZipEntries& entries);

// A Word document whose <w:body> holds `bodyXml` (w: is the main
// namespace), with `stylesXml` as the content of its styles part and
// `numberingXml` as that of its numbering part when given.
void writeDocx(const std::string& path, const std::string& bodyXml, const std::string& stylesXml = {},
               const std::string& numberingXml = {});
// A numbering list definition (<w:abstractNum>) of `levels` (each the
// content of one <w:lvl>, from level 0 on) and the list <w:num> of the same
// id that uses it.
std::string docxNumbering(int id, const std::vector<std::string>& levels);
// The content of a <w:lvl>: its format, text ("%1.") and start.
std::string docxLevel(const std::string& format, const std::string& text, int start = 1);
// Paragraph properties that number a paragraph in list `numId` at `level`.
std::string docxNumbered(int numId, int level = 0);
// A paragraph of Word XML: `properties` goes into its <w:pPr>.
std::string docxParagraph(const std::string& text, const std::string& properties = {});

// A presentation of slides, each given by the shapes inside its <p:spTree>
// (p: and a: are bound).
void writePptx(const std::string& path, const std::vector<std::string>& slideShapes);
// A text shape; `placeholder` is its placeholder type ("title", "body") or
// empty for a plain text box.
std::string pptxShape(const std::string& placeholder, const std::vector<std::string>& paragraphs);

struct SheetFixture {
    std::string name;
    // The content of <sheetData>.
    std::string sheetData;
};
// A workbook with these sheets and shared strings; `stylesXml`, when
// given, is the content of its styles part, and `date1904` counts its
// serial dates from 1904.
void writeXlsx(const std::string& path, const std::vector<SheetFixture>& sheets,
               const std::vector<std::string>& sharedStrings, const std::string& stylesXml = {}, bool date1904 = false);

} // namespace cfcore::test
