// Feeds arbitrary bytes as a note's Markdown to the export: the conversion
// into the document model and both writers must take any text, giving a
// ZIP that starts as one and a PDF that ends as one, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "docx_generator.h"
#include "markdown_conversion.h"
#include "models/docx_document.h"
#include "pdf_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString markdown = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const paperloom::DocxDocument document = paperloom::markdownToDocx(markdown);

    static const paperloom::DocxGenerator docx(QStringLiteral("Times New Roman"), 24);
    if (!docx.generate(document).startsWith("PK\x03\x04"))
        std::abort();
    static const paperloom::PdfGenerator pdf;
    const QByteArray file = pdf.generate(document);
    if (!file.startsWith("%PDF-1.4\n") || !file.endsWith("%%EOF\n"))
        std::abort();
    return 0;
}
