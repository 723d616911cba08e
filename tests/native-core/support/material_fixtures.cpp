/*
 * Builds minimal Office Open XML packages in memory and writes them as ZIP files through libzip.
 * Each writer collects (part name, XML) pairs, wraps the caller's fragments in the part's root
 * element and namespaces, adds the relationship and content-type parts, and hands the list to
 * writeZip. The docx* and pptxShape helpers only return XML fragments meant to be passed into
 * those writers. No function here escapes text, so what it is given goes in verbatim.
 */
#include "support/material_fixtures.h"

#include <stdexcept>

#include <zip.h>

namespace cfcore::test {

namespace {

const std::string kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
const std::string kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string kOfficeRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Each pair becomes one Relationship. Every one gets the same Type, the office relationships
// namespace plus "/x", so only Id and Target tell them apart.
std::string relationships(const std::vector<std::pair<std::string, std::string>>& idAndTarget)
{
    std::string xml = kXmlDeclaration + "<Relationships xmlns=\"" + kRelationshipsNs + "\">";
    for (const auto& [id, target] : idAndTarget)
        xml += "<Relationship Id=\"" + id + "\" Type=\"" + kOfficeRelNs + "/x\" Target=\"" + target + "\"/>";
    return xml + "</Relationships>";
}

// Content types are given only by extension, for .rels and .xml, with no per-part Override.
std::string contentTypes()
{
    return kXmlDeclaration +
           R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
}

} // namespace

void writeZip(const std::string& path, const ZipEntries& entries)
{
    int error = 0;
    // ZIP_TRUNCATE empties an archive already at the path, so each call writes the file from
    // scratch.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + path);
    for (const auto& [name, content] : entries) {
        // With freep 0 libzip neither copies nor frees the buffer, and it reads the data when the
        // archive is closed, so `entries` must outlive the zip_close below.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name + " to " + path);
        }
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it is discarded before throwing.
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
}

std::string docxParagraph(const std::string& text, const std::string& properties)
{
    std::string xml = "<w:p>";
    if (!properties.empty())
        xml += "<w:pPr>" + properties + "</w:pPr>";
    // xml:space="preserve" keeps leading and trailing spaces of the text.
    return xml + "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

std::string docxLevel(const std::string& format, const std::string& text, int start)
{
    // For example, docxLevel("decimal", "%1.", 1) gives start 1, format decimal and level text
    // "%1.".
    return "<w:start w:val=\"" + std::to_string(start) + "\"/><w:numFmt w:val=\"" + format + "\"/><w:lvlText w:val=\"" +
           text + "\"/>";
}

std::string docxNumbering(int id, const std::vector<std::string>& levels)
{
    const std::string number = std::to_string(id);
    // The abstract definition and the list using it share one id. docxNumbering(3, {a, b}) gives
    // abstractNum 3 with levels 0 and 1, and num 3 pointing at it, so docxNumbered(3, 1) selects
    // b.
    std::string xml = "<w:abstractNum w:abstractNumId=\"" + number + "\">";
    for (std::size_t level = 0; level < levels.size(); ++level)
        xml += "<w:lvl w:ilvl=\"" + std::to_string(level) + "\">" + levels[level] + "</w:lvl>";
    return xml + "</w:abstractNum><w:num w:numId=\"" + number + "\"><w:abstractNumId w:val=\"" + number +
           "\"/></w:num>";
}

std::string docxNumbered(int numId, int level)
{
    return "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::to_string(numId) +
           "\"/></w:numPr>";
}

void writeDocx(const std::string& path, const std::string& bodyXml, const std::string& stylesXml,
               const std::string& numberingXml)
{
    const std::string ns = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
    // The root relationship rId1 points at word/document.xml, the only part linked from the
    // package root.
    ZipEntries entries = {
        {"[Content_Types].xml", contentTypes()},
        {"_rels/.rels", relationships({{"rId1", "word/document.xml"}})},
        {"word/document.xml", kXmlDeclaration + "<w:document " + ns + "><w:body>" + bodyXml +
                                  "</w:body></w:document>"},
    };
    // Styles and numbering are added only when non-empty, and no relationship from the document to
    // them is written.
    if (!stylesXml.empty())
        entries.emplace_back("word/styles.xml", kXmlDeclaration + "<w:styles " + ns + ">" + stylesXml + "</w:styles>");
    if (!numberingXml.empty())
        entries.emplace_back("word/numbering.xml",
                             kXmlDeclaration + "<w:numbering " + ns + ">" + numberingXml + "</w:numbering>");
    writeZip(path, entries);
}

std::string pptxShape(const std::string& placeholder, const std::vector<std::string>& paragraphs)
{
    // Every shape gets the same id 2 and name "s". A placeholder element is added only when a type
    // is given.
    std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>";
    if (!placeholder.empty())
        xml += "<p:ph type=\"" + placeholder + "\"/>";
    xml += "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>";
    for (const std::string& paragraph : paragraphs)
        xml += "<a:p><a:r><a:rPr lang=\"zh-CN\"/><a:t>" + paragraph + "</a:t></a:r></a:p>";
    return xml + "</p:txBody></p:sp>";
}

void writePptx(const std::string& path, const std::vector<std::string>& slideShapes)
{
    const std::string ns = R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
                           R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
    std::string ids;
    std::vector<std::pair<std::string, std::string>> targets;
    ZipEntries entries = {{"[Content_Types].xml", contentTypes()},
                          {"_rels/.rels", relationships({{"rId1", "ppt/presentation.xml"}})}};
    // Listed in reverse in the package so that the order comes from the
    // presentation's list, not from the part names.
    for (std::size_t i = slideShapes.size(); i-- > 0;) {
        const std::string number = std::to_string(i + 1);
        entries.emplace_back("ppt/slides/slide" + number + ".xml",
                             kXmlDeclaration + "<p:sld " + ns + "><p:cSld><p:spTree>" + slideShapes[i] +
                                 "</p:spTree></p:cSld></p:sld>");
    }
    for (std::size_t i = 0; i < slideShapes.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        // Slide ids run 256, 257, … and relationship ids rId1, rId2, … in slide order, with
        // targets relative to ppt/. Three slides are stored as slide3, slide2, slide1 but listed
        // 1, 2, 3 here.
        ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + number + "\"/>";
        targets.emplace_back("rId" + number, "slides/slide" + number + ".xml");
    }
    entries.emplace_back("ppt/presentation.xml", kXmlDeclaration + "<p:presentation " + ns + "><p:sldIdLst>" + ids +
                                                     "</p:sldIdLst></p:presentation>");
    entries.emplace_back("ppt/_rels/presentation.xml.rels", relationships(targets));
    writeZip(path, entries);
}

void writeXlsx(const std::string& path, const std::vector<SheetFixture>& sheets,
               const std::vector<std::string>& sharedStrings, const std::string& stylesXml, bool date1904)
{
    const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    ZipEntries entries = {{"[Content_Types].xml", contentTypes()},
                          {"_rels/.rels", relationships({{"rId1", "xl/workbook.xml"}})}};
    std::string sheetList;
    std::vector<std::pair<std::string, std::string>> targets;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        // Sheet i gets sheetId and rId i+1 and the part xl/worksheets/sheet{i+1}.xml. Its name
        // goes into the attribute unescaped.
        sheetList += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
        targets.emplace_back("rId" + number, "worksheets/sheet" + number + ".xml");
        entries.emplace_back("xl/worksheets/sheet" + number + ".xml",
                             kXmlDeclaration + "<worksheet " + ns + "><sheetData>" + sheets[i].sheetData +
                                 "</sheetData></worksheet>");
    }
    // The shared strings part is always written and linked, even for an empty list. A cell of type
    // s refers to an entry by its position in that list.
    targets.emplace_back("rIdStrings", "sharedStrings.xml");
    std::string strings = kXmlDeclaration + "<sst " + ns + ">";
    for (const std::string& text : sharedStrings)
        strings += "<si><t>" + text + "</t></si>";
    entries.emplace_back("xl/sharedStrings.xml", strings + "</sst>");
    if (!stylesXml.empty()) {
        targets.emplace_back("rIdStyles", "styles.xml");
        entries.emplace_back("xl/styles.xml",
                             kXmlDeclaration + "<styleSheet " + ns + ">" + stylesXml + "</styleSheet>");
    }
    // workbookPr is written only when date1904 is set.
    entries.emplace_back("xl/workbook.xml", kXmlDeclaration + "<workbook " + ns + ">"
                                                + (date1904 ? "<workbookPr date1904=\"1\"/>" : "") + "<sheets>"
                                                + sheetList + "</sheets></workbook>");
    entries.emplace_back("xl/_rels/workbook.xml.rels", relationships(targets));
    writeZip(path, entries);
}

} // namespace cfcore::test
