/*
 * Declares the main document writer and the paragraph and run writers it uses, for callers that
 * need them separately.
 */
#pragma once

#include <QString>

namespace paperloom {
class DocxDocument;
class DocxParagraph;
class DocxRun;
} // namespace paperloom

namespace paperloom::DocumentXml {

QString generate(const DocxDocument &document);
void writeParagraph(QString &out, const DocxParagraph &paragraph);
void writeRunContent(QString &out, const DocxRun &run);

} // namespace paperloom::DocumentXml
