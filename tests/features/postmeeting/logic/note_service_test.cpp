/*
 * Tests NoteService against a mocked notes port. It checks the static helpers that build file
 * names, file bytes and disk-error text, and the "note" log lines each call writes. It checks that
 * core errors come back as failed Results carrying their code. For saveAsFile it checks the order:
 * export the note, then ask the save dialog, then write. That covers cancelling, unwritable and
 * refusing folders, and a failed write that must leave an existing file and no temporary file
 * behind.
 */
#include "features/postmeeting/logic/note_service.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_notes_port.h"
#include "support/file_size_limit.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::readyVoid;
using test::runTask;
using testing::_;

// The default noteExport answer in every fixture test. Its non-ASCII Markdown makes the byte and
// length checks exercise UTF-8 against UTF-16 counts.
const QString kNote = QStringLiteral("# 会议纪要\n\n## 要点\n- 上线时间定在下周三\n\n## 待办\n1. 张三负责联调（高优先级）\n");

struct FileNameCase {
    const char* name;
    NoteFormat format;
    const char* meetingId;
    const char* extension;
    const char* fileName;
};

// googletest prints a failing parameter through this; only the row name is printed.
void PrintTo(const FileNameCase& row, std::ostream* out)
{
    *out << row.name;
}

class NoteFileName : public testing::TestWithParam<FileNameCase> {};

// The rows show which characters of the meeting id survive. Letters, digits, '-' and '_' are kept,
// as in "m_1-A". Slashes, dots, backslashes, spaces, colons, wildcards and Chinese characters are
// dropped, so "../../etc/passwd" becomes "etcpasswd". An id with nothing kept still gets the fixed
// prefix and extension.
TEST_P(NoteFileName, KeepsOnlySafeCharactersOfTheMeetingId)
{
    const FileNameCase& row = GetParam();
    const auto [extension, fileName] = NoteService::formatToFile(row.format, QString::fromUtf8(row.meetingId));
    EXPECT_EQ(extension, QString::fromUtf8(row.extension));
    EXPECT_EQ(fileName, QString::fromUtf8(row.fileName));
}

// The generator turns each row's name into the test's suffix, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(
    Table, NoteFileName,
    testing::Values(
        FileNameCase{"Uuid", NoteFormat::word, "0b1f6c2e-4a7d-4f3e-9c1a-2d5e8f7a6b3c", "docx",
                     "confera_note_0b1f6c2e-4a7d-4f3e-9c1a-2d5e8f7a6b3c.docx"},
        FileNameCase{"Markdown", NoteFormat::markdown, "m_1-A", "md", "confera_note_m_1-A.md"},
        FileNameCase{"PathSeparatorsAndDots", NoteFormat::pdf, "../../etc/passwd", "pdf",
                     "confera_note_etcpasswd.pdf"},
        FileNameCase{"BackslashesSpacesAndChinese", NoteFormat::word, "会议 1\\2:*?", "docx", "confera_note_12.docx"},
        FileNameCase{"NothingSafe", NoteFormat::markdown, "/\\..", "md", "confera_note_.md"}),
    [](const testing::TestParamInfo<FileNameCase>& row) { return row.param.name; });

// The "NoteFormat.<name>" text form is also what the saveAsFile log lines below contain.
TEST(NoteFormat, TextFormsAndExtensions)
{
    EXPECT_EQ(toString(NoteFormat::markdown), QStringLiteral("NoteFormat.markdown"));
    EXPECT_EQ(toString(NoteFormat::pdf), QStringLiteral("NoteFormat.pdf"));
    EXPECT_EQ(toString(NoteFormat::word), QStringLiteral("NoteFormat.word"));
    EXPECT_EQ(extensionOf(NoteFormat::word), QStringLiteral("docx"));
}

// Each format is checked by its file signature: the PDF header, and "PK", which opens the zip
// archive of a docx. Markdown is the raw UTF-8 text, and an empty note gives empty bytes.
TEST(NoteFileBytes, OneFileKindPerFormat)
{
    EXPECT_TRUE(NoteService::buildFileBytes(NoteFormat::markdown, QString()).isEmpty());
    const QByteArray markdown = NoteService::buildFileBytes(NoteFormat::markdown, kNote);
    EXPECT_EQ(markdown, kNote.toUtf8()) << "UTF-8 without a byte-order mark";
    // The Markdown file keeps the note's escapes; only the documents read them.
    const QString escaped = QStringLiteral("- **王磊**：页面显示 \\<b\\> 与 \\*\\*\n");
    EXPECT_EQ(NoteService::buildFileBytes(NoteFormat::markdown, escaped), escaped.toUtf8());
    EXPECT_TRUE(NoteService::buildFileBytes(NoteFormat::pdf, kNote).startsWith("%PDF-1.4"));
    EXPECT_TRUE(NoteService::buildFileBytes(NoteFormat::word, kNote).startsWith("PK"));
}

class NoteServiceTest : public testing::Test {
protected:
    NoteServiceTest()
    {
        // With this default, any test that does not override noteExport reads kNote.
        ON_CALL(*port, noteExport(_, _)).WillByDefault([](const QString&, const QString&) { return ready(kNote); });
    }

    // A save dialog that answers `path` and records what it was asked.
    NoteService::ChooseSavePath dialog(std::optional<QString> path)
    {
        // The lambda copies path and captures the fixture, so each call appends its title,
        // suggested name and extension to asked. An empty asked proves the dialog was never
        // reached.
        return [this, path](QString title, QString name, QString extension) -> QCoro::Task<std::optional<QString>> {
            asked.push_back({title, name, extension});
            co_return path;
        };
    }

    std::vector<QString> noteLines() const { return log.lines(QStringLiteral("note")); }

    test::LogCapture log;
    std::shared_ptr<testing::NiceMock<MockNotesPort>> port = std::make_shared<testing::NiceMock<MockNotesPort>>();
    // The service shares ownership of the mock port, so expectations set on port apply to the
    // service's calls.
    NoteService service{port};
    // Removed with the fixture; tests list its files to catch leftovers.
    QTemporaryDir dir;
    std::vector<std::vector<QString>> asked;
};

TEST_F(NoteServiceTest, ReadsSavesAndLogsEachSuccess)
{
    // An EXPECT_CALL with no action falls back to the ON_CALL default, so the export still returns
    // kNote. The format reaches the port as the lowercase string "markdown".
    EXPECT_CALL(*port, noteExport(QStringLiteral("m1"), QStringLiteral("markdown")));
    EXPECT_CALL(*port, noteSave(QStringLiteral("m1"), QStringLiteral("新内容"))).WillOnce([](auto&, auto&) {
        return readyVoid();
    });
    const Result<QString> read = runTask(service.exportMarkdown(QStringLiteral("m1")));
    ASSERT_TRUE(read.isSuccess());
    EXPECT_EQ(read.success()->value(), kNote);
    EXPECT_TRUE(runTask(service.save(QStringLiteral("新内容"), QStringLiteral("m1"))).isSuccess());
    // The saved note is three Chinese characters and logs as 3 chars, so lengths count UTF-16
    // units; in UTF-8 it would be 9 bytes.
    EXPECT_THAT(noteLines(), testing::ElementsAre(
                                 QStringLiteral("INFO exported m1 (markdown, %1 chars)").arg(kNote.size()),
                                 QStringLiteral("INFO saved m1 (3 chars)")));
}

TEST_F(NoteServiceTest, CoreFailuresComeBackAsFailWithTheirMessage)
{
    ON_CALL(*port, noteSave(_, _)).WillByDefault([](auto&, auto&) {
        // The port's "BAD_REQUEST" code maps to CfErrorCode::badRequest, and the warning repeats
        // both the code and the message.
        return test::failingVoid(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("no meeting")));
    });
    const Result<void> saved = runTask(service.save(QStringLiteral("x"), QStringLiteral("m1")));
    ASSERT_FALSE(saved.isSuccess());
    EXPECT_EQ(saved.failure()->error().code(), CfErrorCode::badRequest);
    EXPECT_THAT(noteLines(), testing::ElementsAre(QStringLiteral("WARN save failed: BAD_REQUEST no meeting")));
}

TEST_F(NoteServiceTest, ShareLogsTheMeetingAndTheHostButNoSecret)
{
    EXPECT_CALL(*port, shareNote(QStringLiteral("m1"), QStringLiteral("周会"))).WillOnce([](auto&, auto&) {
        return ready(ShareNoteResponse{QStringLiteral("https://share.confera.invalid/s/Tk9secretToken?k=v"),
                                       QStringLiteral("Pw7731")});
    });
    const Result<ShareNoteResponse> shared = runTask(service.share(QStringLiteral("m1"), QStringLiteral("周会")));
    ASSERT_TRUE(shared.isSuccess());
    EXPECT_EQ(shared.success()->value().password, QStringLiteral("Pw7731"));
    EXPECT_THAT(noteLines(), testing::ElementsAre(QStringLiteral("INFO shared m1 -> share.confera.invalid")));
    // Every captured record is checked, not just the note channel, so neither the link's token nor
    // the password can be logged anywhere.
    for (const auto& record : log.records()) {
        EXPECT_FALSE(record.message.contains(QStringLiteral("Tk9secretToken"))) << record.message.toStdString();
        EXPECT_FALSE(record.message.contains(QStringLiteral("Pw7731"))) << record.message.toStdString();
    }
}

TEST_F(NoteServiceTest, SaveAsFileWritesTheStoredNoteToTheChosenPath)
{
    // The meeting id "m/1" loses its slash in the suggested name, and the extension is passed
    // without a dot. The file is written to whatever path the dialog returns, not to the suggested
    // name.
    const QString path = dir.filePath(QStringLiteral("chosen.md"));
    const Result<std::optional<QString>> result =
        runTask(service.saveAsFile(NoteFormat::markdown, QStringLiteral("m/1"), dialog(path)));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.success()->value(), path);
    EXPECT_THAT(asked, testing::ElementsAre(std::vector<QString>{QStringLiteral("导出会议纪要"),
                                                                 QStringLiteral("confera_note_m1.md"),
                                                                 QStringLiteral("md")}));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kNote.toUtf8());
    // The log line uses the format's text form and the full chosen path.
    EXPECT_EQ(noteLines().back(), QStringLiteral("INFO exported NoteFormat.markdown to file ") + path);
}

TEST_F(NoteServiceTest, SaveAsFileReplacesAnExistingFileWholly)
{
    const QString path = dir.filePath(QStringLiteral("note.md"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is 4096 bytes, longer than the note, so a write that kept its tail would
        // fail the exact comparison below.
        old.write(QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(runTask(service.saveAsFile(NoteFormat::markdown, QStringLiteral("m1"), dialog(path))).isSuccess());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kNote.toUtf8());
    // Hidden is included so that a dot-prefixed temporary file would also be caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("note.md")})
        << "no temporary file is left";
}

TEST_F(NoteServiceTest, CancelledDialogWritesNothing)
{
    const Result<std::optional<QString>> result =
        runTask(service.saveAsFile(NoteFormat::pdf, QStringLiteral("m1"), dialog(std::nullopt)));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.success()->value().has_value());
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::Files | QDir::Hidden));
}

TEST_F(NoteServiceTest, FailedReadAnswersBeforeAnyDialog)
{
    ON_CALL(*port, noteExport(_, _)).WillByDefault([](const QString&, const QString&) {
        return failing<QString>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    });
    const Result<std::optional<QString>> result =
        runTask(service.saveAsFile(NoteFormat::word, QStringLiteral("m1"), dialog(dir.filePath("x.docx"))));
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::networkError);
    EXPECT_TRUE(asked.empty());
}

TEST_F(NoteServiceTest, UnwritablePathFailsWithTheExportMessage)
{
    // Missing parent folders are not created, so the write fails as internalError with the
    // export-failure prefix.
    const QString path = dir.filePath(QStringLiteral("missing/folder/note.pdf"));
    const Result<std::optional<QString>> result =
        runTask(service.saveAsFile(NoteFormat::pdf, QStringLiteral("m1"), dialog(path)));
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::internalError);
    EXPECT_TRUE(result.failure()->error().message().startsWith(QStringLiteral("导出失败: ")));
    EXPECT_TRUE(noteLines().back().startsWith(QStringLiteral("WARN saveAsFile NoteFormat.pdf failed: ")));
}

// A folder that refuses the file is an export failure with the file
// system's reason, as any other. /sys refuses new files even to root.
TEST_F(NoteServiceTest, AFolderThatRefusesTheFileFailsWithTheExportMessage)
{
    // Skipped where /sys is absent, because the test needs a folder that refuses new files.
    if (!QFileInfo(QStringLiteral("/sys/kernel")).isDir())
        GTEST_SKIP() << "no /sys to refuse the file";
    const QString path = QStringLiteral("/sys/confera_note_m1.md");
    const Result<std::optional<QString>> result =
        runTask(service.saveAsFile(NoteFormat::markdown, QStringLiteral("m1"), dialog(path)));
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::internalError);
    EXPECT_TRUE(result.failure()->error().message().startsWith(QStringLiteral("导出失败: ")))
        << result.failure()->error().message().toStdString();
    EXPECT_TRUE(noteLines().back().startsWith(QStringLiteral("WARN saveAsFile NoteFormat.markdown failed: ")))
        << noteLines().back().toStdString();
    // The refused write must not leave a file at the chosen path.
    EXPECT_FALSE(QFile::exists(path));
}

struct FileErrorCase {
    const char* name;
    int errorNumber;
    const char* shown; // empty: no text of its own; the export failure names the reason
};

void PrintTo(const FileErrorCase& row, std::ostream* out)
{
    *out << row.name;
}

class FileWriteFailureText : public testing::TestWithParam<FileErrorCase> {};

TEST_P(FileWriteFailureText, ReachesTheUserOnlyWhenTheUserCanActOnIt)
{
    // Only disk-full and quota errors yield text of their own. Every other code, including 0,
    // yields none, and the exception then shows the export-failure message it was given.
    const std::optional<QString> text = fileWriteFailureText(GetParam().errorNumber);
    const QString shown = QString::fromUtf8(GetParam().shown);
    EXPECT_EQ(text.value_or(QString()), shown);
    // The exception is built here, as the service would build it, to check that userMessage shows
    // the chosen text unchanged.
    const CfException exception(CfErrorCode::internalError, text.value_or(QStringLiteral("导出失败: I/O error")));
    EXPECT_EQ(exception.userMessage(), shown.isEmpty() ? QStringLiteral("导出失败: I/O error") : shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileWriteFailureText,
    testing::Values(FileErrorCase{"DiskFull", ENOSPC, "磁盘空间不足，无法保存。请释放磁盘空间后重试"},
                    FileErrorCase{"QuotaExceeded", EDQUOT, "磁盘空间不足，无法保存。请释放磁盘空间后重试"},
                    FileErrorCase{"NoPermission", EACCES, ""}, FileErrorCase{"NotPermitted", EPERM, ""},
                    FileErrorCase{"ReadOnlyFileSystem", EROFS, ""},
                    FileErrorCase{"InputOutput", EIO, ""}, FileErrorCase{"FileTooLarge", EFBIG, ""},
                    FileErrorCase{"NoError", 0, ""}),
    [](const testing::TestParamInfo<FileErrorCase>& row) { return row.param.name; });

TEST_F(NoteServiceTest, FailedWriteLeavesTheExistingFileAsItWas)
{
    const QString path = dir.filePath(QStringLiteral("note.docx"));
    const QByteArray before("an earlier export");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(before);
    }
    // The result is declared outside the block so that it outlives the limit. The assertion below
    // requires the write to replace this success with a failure.
    Result<std::optional<QString>> result = Result<std::optional<QString>>(Success<std::optional<QString>>(std::nullopt));
    {
        // The limit lives only in this block, so the readback and directory listing below run
        // after it is released.
        const test::FileSizeLimit limit(64);
        result = runTask(service.saveAsFile(NoteFormat::word, QStringLiteral("m1"), dialog(path)));
    }
    ASSERT_FALSE(result.isSuccess());
    EXPECT_TRUE(result.failure()->error().message().startsWith(QStringLiteral("导出失败: ")));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The earlier export is intact byte for byte, and the listing shows no temporary file left
    // beside it.
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("note.docx")});
}

} // namespace
} // namespace cf
