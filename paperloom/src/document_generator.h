#pragma once

#include <QByteArray>

namespace paperloom {

class DocxDocument;

// The writers' common interface: a document in, the file's bytes out.
class DocumentGenerator {
public:
    virtual ~DocumentGenerator();

    virtual QByteArray generate(const DocxDocument &document) const = 0;

protected:
    DocumentGenerator() = default;
    DocumentGenerator(const DocumentGenerator &) = default;
    DocumentGenerator &operator=(const DocumentGenerator &) = default;
};

} // namespace paperloom
