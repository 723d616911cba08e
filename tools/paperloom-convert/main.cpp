// Development tool: converts a Markdown note into .docx and .pdf files the
// way the note export does.
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "docx_generator.h"
#include "markdown_conversion.h"
#include "pdf_generator.h"

namespace {

// Returns false after a stderr message when the file can't be opened or fewer bytes were written
// than given; Truncate drops anything the file held before.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "paperloom-convert: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // arguments.at(0) is the program, so 2 or 3 entries means the note plus an optional output
    // base. A wrong count exits with 2; read and write failures exit with 1.
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: paperloom-convert <note.md> [<output base>]\n"
                             "writes <output base>.docx and <output base>.pdf (default: beside the note)\n");
        return 2;
    }
    QFile input(arguments.at(1));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "paperloom-convert: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    const QString markdown = QString::fromUtf8(input.readAll());
    const QFileInfo info(arguments.at(1));
    // completeBaseName drops only the last suffix, so dir/a.b.md gives the base dir/a.b, and the
    // outputs become dir/a.b.docx and dir/a.b.pdf.
    const QString base = arguments.size() == 3 ? arguments.at(2) : info.path() + u'/' + info.completeBaseName();

    const paperloom::DocxDocument document = paperloom::markdownToDocx(markdown);
    const paperloom::DocxGenerator docx(QStringLiteral("Times New Roman"), 24);
    const paperloom::PdfGenerator pdf;
    // && skips the PDF when the .docx write fails, and ok is true only if both files were written.
    const bool ok = writeFile(base + QStringLiteral(".docx"), docx.generate(document))
        && writeFile(base + QStringLiteral(".pdf"), pdf.generate(document));
    return ok ? 0 : 1;
}
