/*
 * Writes the package's two relationship parts. The package-level part points rId1 at
 * word/document.xml. The document-level part points rId1 at styles.xml and, when lists exist, rId2
 * at numbering.xml. Both start with the same XML declaration and Relationships opening, kept as
 * constants.
 */
#include "xml_parts/rels_xml.h"

#include "xml_parts/xml_utils.h"

namespace paperloom::RelsXml {

using XmlUtils::appendLine;

namespace {

constexpr char16_t kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr char16_t kRelationshipsOpen[] = u"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

} // namespace

QString generateMainRels()
{
    QString out;
    appendLine(out, 0, kDeclaration);
    appendLine(out, 0, kRelationshipsOpen);
    appendLine(out, 2, u"<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>");
    appendLine(out, 0, u"</Relationships>");
    return out;
}

QString generateDocumentRels(bool hasLists)
{
    QString out;
    appendLine(out, 0, kDeclaration);
    appendLine(out, 0, kRelationshipsOpen);
    appendLine(out, 2, u"<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>");
    // A relative target is resolved against the folder of the part that owns the relationships, so
    // this names the numbering part beside the document part; ContentTypesXml::generate takes a
    // flag of the same name to declare that part.
    if (hasLists)
        appendLine(out, 2, u"<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/>");
    appendLine(out, 0, u"</Relationships>");
    return out;
}

} // namespace paperloom::RelsXml
