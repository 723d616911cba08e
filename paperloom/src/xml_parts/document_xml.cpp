/*
 * Writes the main document part: each paragraph becomes a w:p, with a w:pStyle only for styles
 * other than normal, and each run a w:r whose only property is bold. Line feeds inside run text
 * become w:br between w:t pieces. The section properties end the body.
 */
#include "xml_parts/document_xml.h"

#include "models/docx_document.h"
#include "xml_parts/xml_utils.h"

namespace paperloom::DocumentXml {

using XmlUtils::appendLine;

namespace {

void writeTextPiece(QString &out, QStringView piece)
{
    const QString escaped = XmlUtils::escape(piece);
    // Without xml:space="preserve", readers of the part may drop leading or trailing spaces of the
    // piece.
    const bool preserve = escaped.startsWith(u' ') || escaped.endsWith(u' ');
    out += preserve ? QLatin1String("<w:t xml:space=\"preserve\">") : QLatin1String("<w:t>");
    out += escaped;
    out += QLatin1String("</w:t>");
}

} // namespace

QString generate(const DocxDocument &document)
{
    QString out;
    appendLine(out, 0, u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    appendLine(out, 0, u"<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
    appendLine(out, 2, u"<w:body>");
    for (const DocxParagraph *paragraph : document.paragraphViews())
        writeParagraph(out, *paragraph);
    appendLine(out, 4, u"<w:sectPr>");
    // Page size in twentieths of a point: 12240 / 20 = 612 and 15840 / 20 = 792, with 1440 giving
    // one-inch margins, the same as the PdfSettings defaults.
    appendLine(out, 6, u"<w:pgSz w:w=\"12240\" w:h=\"15840\"/>");
    appendLine(out, 6, u"<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/>");
    appendLine(out, 4, u"</w:sectPr>");
    appendLine(out, 2, u"</w:body>");
    appendLine(out, 0, u"</w:document>");
    return out;
}

void writeParagraph(QString &out, const DocxParagraph &paragraph)
{
    appendLine(out, 4, u"<w:p>");
    if (paragraph.style() != DocxParagraphStyle::normal) {
        appendLine(out, 6, u"<w:pPr>");
        appendLine(out, 8, QString(QStringLiteral("<w:pStyle w:val=\"") + styleId(paragraph.style()) + QStringLiteral("\"/>")));
        appendLine(out, 6, u"</w:pPr>");
    }
    for (const DocxRun &run : paragraph.runs()) {
        // Each run is written inline rather than through appendLine, so the whole run sits on one
        // line.
        out += QLatin1String("      ");
        writeRunContent(out, run);
        out += u'\n';
    }
    appendLine(out, 4, u"</w:p>");
}

void writeRunContent(QString &out, const DocxRun &run)
{
    out += QLatin1String("<w:r>");
    if (run.bold())
        out += QLatin1String("<w:rPr><w:b/></w:rPr>");
    const QStringView text(run.text());
    qsizetype pieceStart = 0;
    while (true) {
        // "a\nb" gives <w:t>a</w:t><w:br/><w:t>b</w:t>; a trailing line feed leaves an empty w:t
        // after the break, and empty text gives one empty w:t.
        const qsizetype lineFeed = text.indexOf(u'\n', pieceStart);
        if (lineFeed < 0) {
            writeTextPiece(out, text.mid(pieceStart));
            break;
        }
        writeTextPiece(out, text.mid(pieceStart, lineFeed - pieceStart));
        out += QLatin1String("<w:br/>");
        pieceStart = lineFeed + 1;
    }
    out += QLatin1String("</w:r>");
}

} // namespace paperloom::DocumentXml
