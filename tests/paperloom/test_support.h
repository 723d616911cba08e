#pragma once

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "models/docx_document.h"

namespace paperloom::test {

QByteArray readFixture(const QString &relativePath);

struct ToolResult {
    bool started = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program with an argument vector (no shell) and waits for it.
ToolResult runTool(const QString &program, const QStringList &arguments);

struct ZipEntry {
    QString name;
    QByteArray data;
    int compressionMethod = -1;
    unsigned dosTime = 0;
    unsigned dosDate = 0;
};

std::vector<ZipEntry> readZip(const QByteArray &archive);

DocxRun plain(const QString &text);
DocxRun bold(const QString &text);
std::shared_ptr<const DocxParagraph> paragraph(DocxParagraphStyle style, std::vector<DocxRun> runs);
DocxDocument document(DocxContent content, const QString &title = QStringLiteral("Title"),
                      const QString &author = QStringLiteral("Author"));

// The dates of the information dictionary replaced by a fixed moment.
QByteArray withFixedDates(QByteArray pdf);

// A long meeting note in Chinese, with headings, lists and bold spans.
QString chineseNote(int paragraphs);

} // namespace paperloom::test
