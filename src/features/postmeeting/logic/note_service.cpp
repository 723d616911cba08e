/*
 * Carries a meeting's note between the core's notes port and the user. Each port call runs through
 * guardServiceCall, which hands back a Result, and a few calls log a short success line.
 * saveAsFile chains the pieces: it reads the Markdown with exportMarkdown, builds the suggested
 * name with formatToFile, awaits the caller's dialog, converts with buildFileBytes and writes with
 * writeReplacing. A write failure travels as FileWriteError with its errno, which
 * fileWriteFailureText turns into the disk-full text or leaves to the generic export-failed text.
 */
#include "features/postmeeting/logic/note_service.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include <QSaveFile>
#include <QUrl>

#include "core/errors/guard_service_call.h"
#include "core/errors/user_text.h"
#include "core/format/rune_text.h"
#include "core/format/text_limits.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "docx_generator.h"
#include "markdown_conversion.h"
#include "native/generated/user_texts.h"
#include "pdf_generator.h"

namespace cf {

namespace {

// The log tag of every line written here and of each guarded call.
const QString kTag = QStringLiteral("note");
const QString kMarkdown = QStringLiteral("markdown");

// The file system's reason travels with the text, so that a full disk
// reaches the user in words they can act on.
class FileWriteError final : public std::runtime_error {
public:
    // Qt's text alone may say only "Unknown error" for a short write.
    FileWriteError(const QString& text, int errorNumber)
        : std::runtime_error(errorNumber == 0 ? text.toStdString()
                                              : text.toStdString() + " (" + std::strerror(errorNumber) + ")")
        , m_errorNumber(errorNumber)
    {
    }
    int errorNumber() const { return m_errorNumber; }

private:
    // Zero when errno was not set at the failure; what() then holds Qt's text alone.
    int m_errorNumber;
};

// The link is a capability: only its host may reach a log.
QString hostOf(const QString& url)
{
    // A link without a host, such as relative text, yields an empty host and is logged as the
    // placeholder.
    const QString host = QUrl(url).host();
    return host.isEmpty() ? QStringLiteral("<no host>") : host;
}

// Keeps only ASCII letters, digits, '_' and '-', so the id cannot put a path separator into the
// suggested name: "ab/c 1" becomes "abc1", and an id with none of these gives an empty part.
QString safeIdPart(const QString& meetingId)
{
    QString out;
    out.reserve(meetingId.size());
    for (const QChar c : meetingId) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'-';
        if (keep)
            out.append(c);
    }
    return out;
}

// Through a temporary file beside the target, renamed over it at the end.
// Unbuffered, so a short write (a full disk) is seen here: a buffered flush
// let the commit rename a cut-off file over the old one.
void writeReplacing(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file, and only commit() renames it over path; an uncommitted
    // one is discarded.
    QSaveFile file(path);
    // errno is cleared before and read at once after each call, so that a
    // failure Qt finds by itself (the path is a folder) carries no stale one.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int errorNumber = errno;
        throw FileWriteError(file.errorString(), errorNumber);
    }
    errno = 0;
    // Both -1 and a short count fail here; errno and the text are read before cancelWriting runs.
    if (file.write(bytes) != bytes.size()) {
        const int errorNumber = errno;
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileWriteError(reason, errorNumber);
    }
    errno = 0;
    // commit flushes and renames; when it fails, an existing file at path stays as it was.
    if (!file.commit()) {
        const int errorNumber = errno;
        throw FileWriteError(file.errorString(), errorNumber);
    }
}

} // namespace

NoteService::NoteService(std::shared_ptr<const NotesPort> port)
    : m_port(std::move(port))
{
}

QCoro::Task<Result<QString>> NoteService::exportMarkdown(QString meetingId) const
{
    // The call captures by reference only: see src/platform/async/README.md.
    const std::shared_ptr<const NotesPort> port = m_port;
    // The lambda captures port and meetingId by reference; both live in the coroutine frame, so
    // they stay valid while guardServiceCall awaits.
    Result<QString> result = co_await guardServiceCall(kTag, QStringLiteral("export"),
                                                       [&] { return port->noteExport(meetingId, kMarkdown); });
    // Only a success is logged, with the Markdown's length in UTF-16 code units.
    if (const Success<QString>* done = result.success())
        cfInfo(kTag, QStringLiteral("exported %1 (markdown, %2 chars)").arg(meetingId).arg(done->value().size()));
    co_return result;
}

QCoro::Task<Result<bool>> NoteService::hasNote(QString meetingId) const
{
    const std::shared_ptr<const NotesPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("hasNote"), [&] { return port->hasNote(meetingId); });
}

QCoro::Task<Result<bool>> NoteService::isGenerating(QString meetingId) const
{
    const std::shared_ptr<const NotesPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("isNoteGenerating"),
                                        [&] { return port->isNoteGenerating(meetingId); });
}

QCoro::Task<Result<MeetingNote>> NoteService::regenerate(QString meetingId, SummaryStyle style) const
{
    const std::shared_ptr<const NotesPort> port = m_port;
    // The port takes an optional style; this call always passes one.
    const std::optional<SummaryStyle> requested = style;
    co_return co_await guardServiceCall(kTag, QStringLiteral("regenerateNote"),
                                        [&] { return port->regenerateNote(meetingId, requested); });
}

QCoro::Task<Result<void>> NoteService::save(QString content, QString meetingId) const
{
    // Refused here as the core would refuse it, without carrying the text
    // across the bridge first.
    if (runeCount(content) > kNoteMaxRunes)
        co_return Result<void>(Fail(CfException(CfErrorCode::contentTooLong, noteTooLongMessage())));
    const std::shared_ptr<const NotesPort> port = m_port;
    Result<void> result =
        co_await guardServiceCall(kTag, QStringLiteral("save"), [&] { return port->noteSave(meetingId, content); });
    // Only a success is logged, with the id and length, never the text.
    if (result.isSuccess())
        cfInfo(kTag, QStringLiteral("saved %1 (%2 chars)").arg(meetingId).arg(content.size()));
    co_return result;
}

QCoro::Task<Result<ShareNoteResponse>> NoteService::share(QString meetingId, QString title) const
{
    const std::shared_ptr<const NotesPort> port = m_port;
    Result<ShareNoteResponse> result =
        co_await guardServiceCall(kTag, QStringLiteral("share"), [&] { return port->shareNote(meetingId, title); });
    // Only the share link's host is logged; the full URL stays in the returned response.
    if (const Success<ShareNoteResponse>* done = result.success())
        cfInfo(kTag, QStringLiteral("shared %1 -> %2").arg(meetingId, hostOf(done->value().url)));
    co_return result;
}

QCoro::Task<Result<std::optional<QString>>> NoteService::saveAsFile(NoteFormat format, QString meetingId,
                                                                    ChooseSavePath chooseSavePath) const
{
    using Answer = Result<std::optional<QString>>;
    // The note is read afresh on each call, and a failed read is returned as it is, before any
    // dialog opens.
    const Result<QString> stored = co_await exportMarkdown(meetingId);
    if (const Fail* failure = stored.failure())
        co_return Answer(*failure);
    const QString markdown = stored.success()->value();
    try {
        const auto [extension, suggestedName] = formatToFile(format, meetingId);
        const std::optional<QString> path =
            co_await chooseSavePath(QStringLiteral("导出会议纪要"), suggestedName, extension);
        // A cancelled dialog is a success with no path, and nothing is written.
        if (!path)
            co_return Answer(Success<std::optional<QString>>(std::nullopt));
        // buildFileBytes runs before writeReplacing opens anything, so a converter that throws
        // leaves the target untouched.
        writeReplacing(*path, buildFileBytes(format, markdown));
        cfInfo(kTag, QStringLiteral("exported %1 to file %2").arg(toString(format), *path));
        co_return Answer(Success<std::optional<QString>>(path));
    } catch (const std::logic_error&) {
        throw;
    } catch (const FileWriteError& error) {
        const QString text = QString::fromUtf8(error.what());
        cfWarn(kTag, QStringLiteral("saveAsFile %1 failed: %2").arg(toString(format), text), text);
        const QString shown =
            fileWriteFailureText(error.errorNumber()).value_or(userText(user_texts::Name::noteExportFailed) + text);
        co_return Answer(Fail(CfException(CfErrorCode::internalError, shown)));
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        cfWarn(kTag, QStringLiteral("saveAsFile %1 failed: %2").arg(toString(format), text), text);
        co_return Answer(
            Fail(CfException(CfErrorCode::internalError, userText(user_texts::Name::noteExportFailed) + text)));
    }
}

// Example: word and the id "m 42/a" give {"docx", the fixed prefix + "m42a.docx"}.
std::pair<QString, QString> NoteService::formatToFile(NoteFormat format, const QString& meetingId)
{
    const QString extension = extensionOf(format);
    return {extension, QStringLiteral("confera_note_") + safeIdPart(meetingId) + u'.' + extension};
}

QByteArray NoteService::buildFileBytes(NoteFormat format, const QString& markdown)
{
    // markdown is written as UTF-8 bytes; pdf goes through markdownToDocx first and then to the
    // PDF generator.
    switch (format) {
    case NoteFormat::markdown:
        return markdown.toUtf8();
    case NoteFormat::pdf:
        return paperloom::PdfGenerator(paperloom::PdfSettings{}).generate(paperloom::markdownToDocx(markdown));
    case NoteFormat::word:
        break;
    }
    // word, and any value outside the enumerators, is converted the same way and written as DOCX
    // with the font and size given here.
    return paperloom::DocxGenerator(QStringLiteral("Times New Roman"), 24).generate(paperloom::markdownToDocx(markdown));
}

std::optional<QString> fileWriteFailureText(int errorNumber)
{
    // ENOSPC and EDQUOT mean a full disk or an exhausted quota; every other number, zero included,
    // gives none.
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return QString::fromUtf8(user_texts::diskFullNotSaved);
    default:
        return std::nullopt;
    }
}

// The service wraps the port that apiPortProvider supplies through ref.watch.
const Provider<std::shared_ptr<const NoteService>> noteServiceProvider(
    "noteServiceProvider",
    [](Ref ref) -> std::shared_ptr<const NoteService> { return std::make_shared<NoteService>(ref.watch(apiPortProvider)); });

} // namespace cf
