#pragma once

#include <QByteArray>
#include <QString>

#include "document_generator.h"

namespace paperloom {

class DocxDocument;

// The writer settings; the defaults are the values of the note export
// (Helvetica 12 on US Letter with one-inch margins), in points.
struct PdfSettings {
    QString fontFamily = QStringLiteral("Helvetica");
    int fontSize = 12;
    double pageWidth = 612.0;
    double pageHeight = 792.0;
    double marginTop = 72.0;
    double marginRight = 72.0;
    double marginBottom = 72.0;
    double marginLeft = 72.0;
};

// Writes a document as a PDF 1.4 file. Latin text uses the standard Type 1
// fonts; characters those cannot show are drawn with an embedded subset of
// Noto Sans CJK SC when fontconfig finds it, and what that lacks (emoji,
// symbols) with a subset of a monochrome fallback face; any character left
// becomes one "?".
class PdfGenerator final : public DocumentGenerator {
public:
    explicit PdfGenerator(PdfSettings settings = {});

    const PdfSettings &settings() const { return m_settings; }

    QByteArray generate(const DocxDocument &document) const override;

private:
    PdfSettings m_settings;
};

} // namespace paperloom
