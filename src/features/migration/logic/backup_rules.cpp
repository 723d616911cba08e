/*
 * Holds stateless helpers for the backup export and import screens: password checks, the default
 * file name, progress text and fraction from stream events, preview rows, and the text shown when
 * a stream fails. nextProgressView builds each view from the previous one plus the event, keeping
 * the previous fraction unless the event carries byte counts or ends the run.
 */
#include "features/migration/logic/backup_rules.h"

#include <utility>

#include <QDateTime>

#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/errors/user_text.h"
#include "core/format/meeting_time.h"
#include "core/logging/cf_log.h"
#include "features/migration/logic/backup_service.h"

namespace cf {

namespace {

bool isExport(BackupDirection direction)
{
    return direction == BackupDirection::exportBackup;
}

QString byteProgressText(const QString& prefix, const BackupProgressEvent& event)
{
    // For example, the prefix 打包数据库 with 512 of 2048 bytes gives 打包数据库（512/2048 字节）.
    return prefix + QStringLiteral("（") + QString::number(event.processedBytes) + QLatin1Char('/')
           + QString::number(event.totalBytes) + QStringLiteral(" 字节）");
}

QString progressText(BackupDirection direction, const BackupProgressEvent& event)
{
    const QString& stage = event.stage;
    // The done stage is handled the same way for both directions, and an empty message falls back
    // to a default text.
    if (stage == QStringLiteral("done"))
        return event.message.isEmpty() ? QStringLiteral("完成") : event.message;
    if (isExport(direction)) {
        if (stage == QStringLiteral("snapshot"))
            return QStringLiteral("生成数据库快照…");
        if (stage == QStringLiteral("db"))
            return byteProgressText(QStringLiteral("打包数据库"), event);
        if (stage == QStringLiteral("recording"))
            return QStringLiteral("打包") + event.message;
        // Any other stage shows the event's message unchanged.
        return event.message;
    }
    if (stage == QStringLiteral("import_db"))
        return byteProgressText(QStringLiteral("恢复数据库"), event);
    if (stage == QStringLiteral("import_recording"))
        return QStringLiteral("恢复") + event.message;
    return event.message;
}

} // namespace

bool isBackupPasswordLongEnough(const QString& password)
{
    // The length is counted in UTF-16 code units, as QString::size does.
    return password.size() >= kBackupPasswordMinLength;
}

bool isExportPasswordValid(const QString& password, const QString& confirmation)
{
    return isBackupPasswordLongEnough(password) && confirmation == password;
}

bool exportPasswordsDiffer(const QString& password, const QString& confirmation)
{
    // A mismatch is reported only once the confirmation has text, so an empty second field shows
    // no error while the user is still typing.
    return !confirmation.isEmpty() && confirmation != password;
}

QString defaultBackupFileName(const QDate& date)
{
    // Month and day are zero-padded to two digits, so month 3 and day 7 become 0307 after the
    // year.
    return QStringLiteral("confera-backup-") + QString::number(date.year())
           + QStringLiteral("%1%2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10, QLatin1Char('0'))
           + QStringLiteral(".cfb");
}

BackupProgressView nextProgressView(BackupDirection direction, const BackupProgressEvent& event,
                                    const BackupProgressView& current)
{
    // The text is always refreshed and the fraction carried over; the notice is cleared unless a
    // done event sets it.
    BackupProgressView next{progressText(direction, event), current.fraction, std::nullopt};
    const QString byteStage = isExport(direction) ? QStringLiteral("db") : QStringLiteral("import_db");
    // Only the database byte stage moves the bar: 300 of 1200 bytes gives 0.25. A total of zero
    // keeps the previous fraction and avoids a division by zero.
    if (event.stage == byteStage && event.totalBytes > 0)
        next.fraction = static_cast<double>(event.processedBytes) / static_cast<double>(event.totalBytes);
    else if (event.stage == QStringLiteral("done"))
        next.fraction = 1;
    // A done event whose message is the declared damaged-recordings text also goes to the notice.
    if (event.stage == QStringLiteral("done") && isDamagedRecordingsNotice(event.message))
        next.notice = event.message;
    return next;
}

QList<PreviewRow> previewRows(const BackupPreviewInfo& info)
{
    return {
        {QStringLiteral("备份账号"), info.phoneMasked.isEmpty() ? info.userId : info.phoneMasked},
        {QStringLiteral("备份时间"), formatMeetingTime(info.createdAtMs)},
        {QStringLiteral("会议数"), QString::number(info.meetingCount)},
        {QStringLiteral("录音数"), QString::number(info.recordingCount)},
        {QStringLiteral("备份版本"), QStringLiteral("v") + info.appVersion + QStringLiteral(" (schema ")
                                         + QString::number(info.schemaVersion) + QLatin1Char(')')},
    };
}

QString streamFailureText(BackupDirection direction, std::exception_ptr error)
{
    const QString what = isExport(direction) ? QStringLiteral("export") : QStringLiteral("import");
    // The user sees the code's text; what the core said is kept in the log.
    const Fail failure = guardStreamError(QStringLiteral("migration"), what + QStringLiteral(" stream"), error);
    // Expected failures show their own user message without extra logging here.
    if (!failure.isUnexpected())
        return failure.error().userMessage();
    cfError(QStringLiteral("migration"), what + QStringLiteral(" stream error: ") + failure.error().message());
    // A full disk, a folder that cannot be written, a damaged store: the
    // core says what a retry alone cannot mend in a declared text.
    if (const std::optional<QString> declared = declaredStreamErrorText(error))
        return *declared;
    // Failures that were not expected and have no declared text get a generic retry message for
    // the direction.
    return isExport(direction) ? QStringLiteral("导出失败，请重试") : QStringLiteral("导入失败，请重试");
}

bool isDamagedRecordingsNotice(const QString& message)
{
    // The message is matched against the declared user texts by name rather than by comparing its
    // wording.
    return declaredUserText(message) == user_texts::Name::backupRecordingsDamaged;
}

} // namespace cf
