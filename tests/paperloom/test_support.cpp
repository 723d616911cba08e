/*
 * Holds helpers shared by the paperloom tests: reading fixtures, running external checkers,
 * unpacking ZIP archives, building small documents, masking PDF dates and generating a repeatable
 * Chinese note. readZip reads the entries through libzip and then overlays the DOS time and date
 * fields parsed straight from the central directory.
 */
#include "test_support.h"

#include <memory>

#include <zip.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace paperloom::test {

QByteArray readFixture(const QString &relativePath)
{
    QFile file(QStringLiteral(PAPERLOOM_TEST_DATA "/") + relativePath);
    // A missing or unreadable fixture returns an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

ToolResult runTool(const QString &program, const QStringList &arguments)
{
    ToolResult result;
    QProcess process;
    process.start(program, arguments);
    // If the program does not start within ten seconds, started stays false and exitCode stays -1.
    if (!process.waitForStarted(10000))
        return result;
    result.started = true;
    // Closing stdin lets a checker that reads its input see end of file instead of waiting.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

namespace {

unsigned littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    unsigned value = 0;
    // Reads from the highest byte down, so bytes 50 4B 01 02 give 0x02014b50.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The stored DOS time stamps, read from the central directory as written
// (libzip would convert them through the local time zone).
void readCentralDirectory(const QByteArray &archive, std::vector<ZipEntry> &entries)
{
    // The end-of-central-directory record holds the directory's start at offset 16. Each 46-byte
    // header keeps the time at 12, the date at 14, and the name, extra and comment lengths at 28,
    // 30 and 32.
    const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return;
    qsizetype at = littleEndian(archive, end + 16, 4);
    // Headers are paired with entries by position. On a bad signature or short data, the remaining
    // entries keep zero stamps.
    for (ZipEntry &entry : entries) {
        if (at + 46 > archive.size() || littleEndian(archive, at, 4) != 0x02014b50)
            return;
        entry.dosTime = littleEndian(archive, at + 12, 2);
        entry.dosDate = littleEndian(archive, at + 14, 2);
        at += 46 + littleEndian(archive, at + 28, 2) + littleEndian(archive, at + 30, 2) + littleEndian(archive, at + 32, 2);
    }
}

} // namespace

std::vector<ZipEntry> readZip(const QByteArray &archive)
{
    std::vector<ZipEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The last flag 0 leaves the QByteArray's data unowned; ZIP_CHECKCONS asks libzip for stricter
    // consistency checks.
    zip_source_t *source = zip_source_buffer_create(archive.constData(), static_cast<zip_uint64_t>(archive.size()), 0, &error);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // On success the archive owns the source, so the source is freed here only when opening
        // failed.
        if (source)
            zip_source_free(source);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(zip, index, 0, &stat);
        ZipEntry entry;
        entry.name = QString::fromUtf8(zip_get_name(zip, index, ZIP_FL_ENC_RAW));
        entry.compressionMethod = stat.comp_method;
        zip_file_t *file = zip_fopen_index(zip, index, 0);
        // The buffer is sized from the stat first, so an entry that cannot be opened stays
        // zero-filled.
        entry.data.resize(static_cast<qsizetype>(stat.size));
        if (file) {
            zip_fread(file, entry.data.data(), stat.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_close(zip);
    readCentralDirectory(archive, entries);
    return entries;
}

DocxRun plain(const QString &text)
{
    return DocxRun(text, false, DocxScript::baseline);
}

DocxRun bold(const QString &text)
{
    return DocxRun(text, true, DocxScript::baseline);
}

std::shared_ptr<const DocxParagraph> paragraph(DocxParagraphStyle style, std::vector<DocxRun> runs)
{
    return std::make_shared<const DocxParagraph>(std::move(runs), style, DocxAlignment::left, 0);
}

DocxDocument document(DocxContent content, const QString &title, const QString &author)
{
    return DocxDocument(std::move(content), title, author);
}

QByteArray withFixedDates(QByteArray pdf)
{
    // Every (D:…) stamp of fourteen digits is replaced. Latin-1 maps each byte to one character
    // and back, so binary streams pass through unchanged.
    static const QRegularExpression date(QStringLiteral("\\(D:\\d{14}\\)"));
    QString text = QString::fromLatin1(pdf);
    text.replace(date, QStringLiteral("(D:20240102030405)"));
    return text.toLatin1();
}

QString chineseNote(int paragraphs)
{
    // A fixed pseudo-random walk over common ideographs, so every run gives
    // the same note.
    std::uint32_t state = 12345;
    // A linear congruential step that wraps modulo 2^32. Bits 8 to 23 become the next number, and
    // modulo 3000 picks an ideograph from U+4E00 upward.
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFF;
    };
    const auto sentence = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text += QChar(static_cast<char16_t>(0x4E00 + next() % 3000));
            // A comma follows every seventeenth character, so sentence(120) holds seven commas.
            if (i % 17 == 16)
                text += u'，';
        }
        return text + u'。';
    };
    QString note = QStringLiteral("# Confera 会议纪要\n\n");
    for (int i = 0; i < paragraphs; ++i) {
        // Six paragraph kinds repeat in turn: second-level heading, bold lead, bullet, numbered
        // item with Latin words, long body text and third-level heading.
        switch (i % 6) {
        case 0: note += QStringLiteral("## ") + sentence(8) + u'\n'; break;
        case 1: note += QStringLiteral("**结论**：") + sentence(120) + u'\n'; break;
        case 2: note += QStringLiteral("- ") + sentence(30) + u'\n'; break;
        case 3: note += QStringLiteral("1. ") + sentence(25) + QStringLiteral(" API v2 上线") + u'\n'; break;
        case 4: note += sentence(200) + u'\n'; break;
        default: note += QStringLiteral("### ") + sentence(6) + u'\n'; break;
        }
    }
    return note;
}

} // namespace paperloom::test
