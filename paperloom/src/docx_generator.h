#pragma once

#include <stdexcept>

#include <QByteArray>
#include <QString>

#include "document_generator.h"

namespace paperloom {

class DocxDocument;

// The zip writer failed, which happens only when memory runs out.
class ZipWriteError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a document as a WordprocessingML package. The same document always
// gives the same bytes: entries carry a fixed time stamp.
class DocxGenerator final : public DocumentGenerator {
public:
    // fontSize is in half-points; the note export uses "Times New Roman", 24.
    DocxGenerator(QString fontFamily, int fontSize);

    const QString &fontFamily() const { return m_fontFamily; }
    int fontSize() const { return m_fontSize; }

    // Throws ZipWriteError when the archive cannot be built in memory.
    QByteArray generate(const DocxDocument &document) const override;

    static bool documentHasLists(const DocxDocument &document);

private:
    QString m_fontFamily;
    int m_fontSize;
};

} // namespace paperloom
