/*
 * Writes the package's content-types part: defaults for the rels and xml extensions, and overrides
 * naming the types of the document, styles and, on request, numbering parts. The result is a
 * QString built line by line through appendLine, with the indent depth given for each line.
 */
#include "xml_parts/content_types_xml.h"

#include "xml_parts/xml_utils.h"

namespace paperloom::ContentTypesXml {

using XmlUtils::appendLine;

QString generate(bool hasLists)
{
    QString out;
    appendLine(out, 0, u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    appendLine(out, 0, u"<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
    appendLine(out, 2, u"<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>");
    appendLine(out, 2, u"<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    appendLine(out, 2, u"<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>");
    appendLine(out, 2, u"<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>");
    // The numbering part is declared only when the caller reports lists;
    // RelsXml::generateDocumentRels gates its numbering relationship on a flag of the same name.
    if (hasLists)
        appendLine(out, 2, u"<Override PartName=\"/word/numbering.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>");
    appendLine(out, 0, u"</Types>");
    return out;
}

} // namespace paperloom::ContentTypesXml
