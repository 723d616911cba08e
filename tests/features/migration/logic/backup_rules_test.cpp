// The rules of the backup dialogs that need no widget: passwords, the file
// name, progress, the preview rows, failure texts and the account label.

#include <ostream>

#include <gmock/gmock.h>

#include <QDate>
#include <QDateTime>

#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "features/migration/logic/backup_rules.h"
#include "features/migration/logic/backup_service.h"
#include "native/api_error.h"
#include "native/bridge/core_errors.h"

namespace cf {
namespace {

// One row of the password table: the two typed fields and the answers expected from the validity
// check and from the mismatch check.
struct PasswordCase {
    const char* name;
    QString password;
    QString confirmation;
    bool valid;
    bool differ;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const PasswordCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExportPasswordTest : public testing::TestWithParam<PasswordCase> {};

// Both predicates run on the same inputs, because the dialog enables export with one and shows the
// mismatch with the other.
TEST_P(ExportPasswordTest, EnablesExportAndShowsTheMismatch)
{
    const PasswordCase& c = GetParam();
    EXPECT_EQ(isExportPasswordValid(c.password, c.confirmation), c.valid);
    EXPECT_EQ(exportPasswordsDiffer(c.password, c.confirmation), c.differ);
}

// U+1F600 takes two UTF-16 code units.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// The rows set the rule: two equal texts of at least eight UTF-16 code units. "1234567" plus the
// emoji is 7 + 2 = 9 units, so it passes. An empty confirmation is neither valid nor a mismatch.
// Two different non-empty texts differ even when both are too short. The last lambda names each
// test after its case.
INSTANTIATE_TEST_SUITE_P(
    Rules, ExportPasswordTest,
    testing::Values(PasswordCase{"SevenEqual", QStringLiteral("1234567"), QStringLiteral("1234567"), false, false},
                    PasswordCase{"EightEqual", QStringLiteral("12345678"), QStringLiteral("12345678"), true, false},
                    PasswordCase{"SevenPlusEmojiCountsNine", QStringLiteral("1234567") + kEmoji,
                                 QStringLiteral("1234567") + kEmoji, true, false},
                    PasswordCase{"EmptyConfirmation", QStringLiteral("12345678"), QString(), false, false},
                    PasswordCase{"DifferentConfirmation", QStringLiteral("12345678"), QStringLiteral("12345679"), false,
                                 true},
                    PasswordCase{"ShortDifferent", QStringLiteral("123"), QStringLiteral("1"), false, true}),
    [](const testing::TestParamInfo<PasswordCase>& param) { return param.param.name; });

// The import check counts the same way: "123456" plus the emoji is 6 + 2 = 8 units and is enough,
// while seven digits are not.
TEST(BackupRulesTest, ImportPasswordCountsUtf16CodeUnits)
{
    EXPECT_FALSE(isBackupPasswordLongEnough(QStringLiteral("1234567")));
    EXPECT_TRUE(isBackupPasswordLongEnough(QStringLiteral("123456") + kEmoji));
}

// The date enters the name as yyyyMMdd with zero-padded month and day, so 2025-03-07 becomes
// 20250307.
TEST(BackupRulesTest, DefaultFileNameCarriesTheDate)
{
    EXPECT_EQ(defaultBackupFileName(QDate(2025, 3, 7)), QStringLiteral("confera-backup-20250307.cfb"));
    EXPECT_EQ(defaultBackupFileName(QDate(2026, 12, 15)), QStringLiteral("confera-backup-20261215.cfb"));
}

// One progress row: the direction, the event handed in, and the text and fraction expected from a
// view whose fraction was 0.5.
struct ProgressCase {
    const char* name;
    BackupDirection direction;
    BackupProgressEvent event;
    QString text;
    double fraction;  // from a current fraction of 0.5
};

void PrintTo(const ProgressCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProgressViewTest : public testing::TestWithParam<ProgressCase> {};

// Every case starts from text "before", fraction 0.5 and no notice, so an expected 0.5 means the
// stage left the bar where it was.
TEST_P(ProgressViewTest, TextAndFraction)
{
    const ProgressCase& c = GetParam();
    const BackupProgressView next = nextProgressView(c.direction, c.event, {QStringLiteral("before"), 0.5, std::nullopt});
    EXPECT_EQ(next.text, c.text);
    EXPECT_DOUBLE_EQ(next.fraction, c.fraction);
}

constexpr BackupDirection kExport = BackupDirection::exportBackup;
constexpr BackupDirection kImport = BackupDirection::importBackup;

INSTANTIATE_TEST_SUITE_P(
    Stages, ProgressViewTest,
    testing::Values(
        ProgressCase{"Snapshot", kExport, {QStringLiteral("snapshot"), 0, 0, QString()}, QStringLiteral("生成数据库快照…"), 0.5},
        ProgressCase{"DbQuarter", kExport, {QStringLiteral("db"), 512, 2048, QString()},
                     QStringLiteral("打包数据库（512/2048 字节）"), 0.25},
        ProgressCase{"DbWithoutTotal", kExport, {QStringLiteral("db"), 0, 0, QString()},
                     QStringLiteral("打包数据库（0/0 字节）"), 0.5},
        ProgressCase{"Recording", kExport, {QStringLiteral("recording"), 0, 10, QStringLiteral("a.wav")},
                     QStringLiteral("打包a.wav"), 0.5},
        ProgressCase{"DoneWithoutMessage", kExport, {QStringLiteral("done"), 0, 0, QString()}, QStringLiteral("完成"), 1},
        ProgressCase{"DoneWithMessage", kImport, {QStringLiteral("done"), 0, 0, QStringLiteral("恢复完成")},
                     QStringLiteral("恢复完成"), 1},
        ProgressCase{"ImportDb", kImport, {QStringLiteral("import_db"), 3, 4, QString()},
                     QStringLiteral("恢复数据库（3/4 字节）"), 0.75},
        ProgressCase{"ImportRecording", kImport, {QStringLiteral("import_recording"), 0, 9, QStringLiteral("b.wav")},
                     QStringLiteral("恢复b.wav"), 0.5},
        ProgressCase{"ExportStageInImport", kImport, {QStringLiteral("db"), 1, 2, QStringLiteral("m")},
                     QStringLiteral("m"), 0.5},
        ProgressCase{"OtherStage", kExport, {QStringLiteral("verify"), 1, 2, QStringLiteral("校验中")},
                     QStringLiteral("校验中"), 0.5}),
    [](const testing::TestParamInfo<ProgressCase>& param) { return param.param.name; });

TEST(BackupRulesTest, PreviewRowsInOrderWithTheUserIdWithoutAPhone)
{
    // 09:05 local time must come back as "2025-03-07 09:05", so the rows format the timestamp in
    // the same local zone it was built in.
    const qint64 createdAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
    // Fields in order: user id, empty masked phone, creation time, schema 3, 12 meetings, 4
    // recordings, app version.
    BackupPreviewInfo info{QStringLiteral("u-1"), QString(), createdAt, 3, 12, 4, QStringLiteral("1.0.3")};
    // There are five rows in a fixed order. Without a phone the account row shows the user id, and
    // the version row is "v" plus the version with the schema in parentheses.
    EXPECT_EQ(previewRows(info), (QList<PreviewRow>{{QStringLiteral("备份账号"), QStringLiteral("u-1")},
                                                    {QStringLiteral("备份时间"), QStringLiteral("2025-03-07 09:05")},
                                                    {QStringLiteral("会议数"), QStringLiteral("12")},
                                                    {QStringLiteral("录音数"), QStringLiteral("4")},
                                                    {QStringLiteral("备份版本"), QStringLiteral("v1.0.3 (schema 3)")}}));
    // Once a masked phone is set, it replaces the user id in the first row.
    info.phoneMasked = QStringLiteral("138****5678");
    EXPECT_EQ(previewRows(info).front().value, QStringLiteral("138****5678"));
}

TEST(BackupRulesTest, StreamFailuresShowTheTypedMessageOrTheFixedRetryText)
{
    // Captures log lines so the test can read what the "migration" category wrote.
    test::LogCapture log;
    const auto apiError = std::make_exception_ptr(
        ApiError(QStringLiteral("WRONG_PASSWORD"), QStringLiteral("备份密码错误或备份文件已损坏")));
    // For WRONG_PASSWORD and IMPORT_VALIDATION, the ApiError's own message is the text shown.
    EXPECT_EQ(streamFailureText(kImport, apiError), QStringLiteral("备份密码错误或备份文件已损坏"));
    const auto newer = std::make_exception_ptr(
        ApiError(QStringLiteral("IMPORT_VALIDATION"), QStringLiteral("备份文件来自更新版本的应用，请升级后再导入")));
    EXPECT_EQ(streamFailureText(kImport, newer), QStringLiteral("备份文件来自更新版本的应用，请升级后再导入"));
    // The export's folder is told from the core's own value.
    const auto folder = std::make_exception_ptr(
        ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("无法写入所选文件夹，请选择其他位置")));
    EXPECT_EQ(streamFailureText(kExport, folder), QStringLiteral("无法写入所选文件夹，请选择其他位置"));
    const auto internal = std::make_exception_ptr(
        ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("导出失败：write failed: Input/output error")));
    // The same INTERNAL_ERROR code with any other message gives the fixed unknown-error text, so
    // the message decides here, not the code alone.
    EXPECT_EQ(streamFailureText(kExport, internal), QStringLiteral("出现未知错误，请重试"));
    // Every ApiError is logged as a warning with the direction, the code and the core's message,
    // whatever text the user was shown.
    EXPECT_EQ(log.lines(QStringLiteral("migration")),
              (std::vector<QString>{
                  QStringLiteral("WARN import stream failed: WRONG_PASSWORD 备份密码错误或备份文件已损坏"),
                  QStringLiteral("WARN import stream failed: IMPORT_VALIDATION 备份文件来自更新版本的应用，请升级后再导入"),
                  QStringLiteral("WARN export stream failed: INTERNAL_ERROR 无法写入所选文件夹，请选择其他位置"),
                  QStringLiteral("WARN export stream failed: INTERNAL_ERROR 导出失败：write failed: Input/output error")}))
        << "what the core said is kept for the log";
    // Empties the capture so the count below covers only the CoreMessageError cases.
    log.clear();

    const auto message = std::make_exception_ptr(CoreMessageError(QStringLiteral("导出失败：磁盘已满")));
    // An ordinary CoreMessageError gives a fixed retry text that depends only on the direction,
    // and it is logged at error level.
    EXPECT_EQ(streamFailureText(kExport, message), QStringLiteral("导出失败，请重试"));
    EXPECT_EQ(streamFailureText(kImport, message), QStringLiteral("导入失败，请重试"));
    const std::vector<QString> lines = log.lines(QStringLiteral("migration"));
    // ASSERT stops the test before lines[0] and lines[1] are read unless both exist.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0].toStdString(), testing::StartsWith("ERROR export stream error: "));
    EXPECT_THAT(lines[1].toStdString(), testing::StartsWith("ERROR import stream error: "));

    // What a retry alone cannot mend comes in a declared text, shown as it
    // stands.
    const QString full = QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试");
    const auto fullDisk = std::make_exception_ptr(CoreMessageError(full));
    // This declared message passes through unchanged in both directions.
    EXPECT_EQ(streamFailureText(kExport, fullDisk), full);
    EXPECT_EQ(streamFailureText(kImport, fullDisk), full);
}

TEST(BackupRulesTest, TheDoneStepNotesRecordingsTheBackupCouldNotCarryWhole)
{
    const QString damaged = QStringLiteral("备份完成，但部分录音已损坏：\n「周会」的录音只备份了损坏处之前的 2 秒");
    // A done event reporting damaged recordings puts its message in the notice as well as in the
    // text, and sets the fraction to 1.
    const BackupProgressView noted =
        nextProgressView(kExport, {QStringLiteral("done"), 0, 0, damaged}, BackupProgressView{QString(), 0.5, std::nullopt});
    EXPECT_EQ(noted, (BackupProgressView{damaged, 1, damaged}));
    // A plain done message leaves the notice empty.
    const BackupProgressView plain =
        nextProgressView(kExport, {QStringLiteral("done"), 0, 0, QStringLiteral("备份完成")}, BackupProgressView{});
    EXPECT_EQ(plain.notice, std::nullopt);
    // The same message on a recording stage is shown as text, but sets no notice.
    const BackupProgressView early = nextProgressView(kExport, {QStringLiteral("recording"), 0, 0, damaged}, plain);
    EXPECT_EQ(early.notice, std::nullopt) << "only the end says it";
}

TEST(BackupRulesTest, AccountLabelIsTheCurrentEntrysMaskedPhone)
{
    // The label is the masked phone of the entry whose id equals the store's current id.
    const QList<AccountEntry> entries{{QStringLiteral("a"), QStringLiteral("111****1111")},
                                      {QStringLiteral("b"), QStringLiteral("222****2222")}};
    test::FakeAccountsStore current({QStringLiteral("b"), entries});
    EXPECT_EQ(currentAccountLabel(current), QStringLiteral("222****2222"));
    // No current id, or a current id with no matching entry, gives an empty label.
    test::FakeAccountsStore none({std::nullopt, entries});
    EXPECT_EQ(currentAccountLabel(none), QString());
    test::FakeAccountsStore missing({QStringLiteral("c"), entries});
    EXPECT_EQ(currentAccountLabel(missing), QString());
}

} // namespace
} // namespace cf
