#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "core/errors/result.h"
#include "features/migration/logic/app_restart.h"
#include "features/migration/logic/backup_rules.h"
#include "features/migration/logic/backup_run_controller.h"
#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

class BackupService;
class ImportDialogHost;
class ProviderContainer;

// What a restore reaches: the core's backup operations, and the restart
// or the exit after which it takes effect.
struct ImportDialogServices {
    std::shared_ptr<const BackupService> backup;
    AppRestartFunction restart;
    AppExitFunction exit;
};

enum class ImportStep { pick, preview, running, done };

// What the import dialog shows besides the text of its password field,
// which the field keeps.
struct ImportDialogViewState {
    ImportStep step = ImportStep::pick;
    std::optional<QString> filePath;
    bool obscure = true;
    bool passwordLongEnough = false;
    // The core checks the password of the file.
    bool checking = false;
    std::optional<QString> errorText;
    std::optional<BackupPreviewInfo> previewInfo;
    QString progressText = QStringLiteral("准备中…");
    double progress = 0;
    // The new instance is being started.
    bool restarting = false;
    // The new instance could not be started; the user restarts by hand.
    bool restartFailed = false;
    // The application is ending.
    bool exiting = false;

    // "下一步" may be pressed.
    bool canCheck() const { return filePath.has_value() && passwordLongEnough && !checking; }
    bool canRestart() const { return !restarting && !restartFailed && !exiting; }
    bool canExit() const { return !restarting && !exiting; }
    // While true the dialog cannot be left. A staged restore replaces the
    // data at the next start, so after one nothing new may be made here:
    // the done step is left only by a restart or an exit.
    bool busy() const { return step == ImportStep::running || step == ImportStep::done; }
    // The summary of the checked file, a row for each of previewRows.
    QList<PreviewRow> shownPreviewRows() const;
    // "已恢复 N 个会议", N from the preview.
    QString restoredText() const;

    bool operator==(const ImportDialogViewState&) const = default;
};

// The import dialog without its widgets: picks a backup file, checks its
// password with the core's preview, shows what the backup holds and
// restores it on confirmation. A restore takes effect when the application
// starts again, which the done step asks for: it offers the restart or the
// exit and nothing else. What arrives after the dialog closed is dropped.
class ImportDialogController final : public StateController<ImportDialogViewState>, private BackupRunHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportDialogController)

public:
    ImportDialogController(ImportDialogServices services, ImportDialogHost& host);
    // The core's restore goes on; only its listener stops.
    ~ImportDialogController() override;

    void editPassword(const QString& text);
    void toggleObscure();
    // A cancelled open dialog keeps the file picked before.
    QCoro::Task<void> chooseFile();
    // "下一步": the core's preview of the file with the password typed.
    QCoro::Task<void> check();
    // "上一步": back to the pick step, the file, the password and the
    // preview kept.
    void back();
    // "覆盖并恢复".
    void confirm();
    // "立即重启": this process ends once the new instance has started;
    // when none starts, the done step asks for a restart by hand.
    QCoro::Task<void> restart();
    // "退出应用" on the done step: the restore takes effect at the next
    // start.
    QCoro::Task<void> exitApplication();
    void closed();

private:
    void progressed(const BackupProgressView& view) override;
    void failed(const QString& text) override;
    void finished() override;

    ImportDialogServices m_services;
    ImportDialogHost& m_host;
    BackupRunController m_run;
    QString m_password;
    bool m_closed = false;
};

// What the import dialog is made with: the core's backup, the restart and
// the exit of `container`.
ImportDialogServices composeImportDialogServices(ProviderContainer& container);

} // namespace cf
