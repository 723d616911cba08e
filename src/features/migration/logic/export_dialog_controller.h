#pragma once

#include <memory>
#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/migration/logic/backup_run_controller.h"
#include "platform/async/clock.h"
#include "platform/state/state_controller.h"

namespace cf {

class AccountsStore;
class BackupService;
class ExportDialogHost;
class ProviderContainer;

// What an export reaches: the core's backup operations, and the accounts
// registry whose current account labels the file.
struct ExportDialogServices {
    std::shared_ptr<const BackupService> backup;
    std::shared_ptr<AccountsStore> accounts;
};

enum class ExportStep { password, running, done };

// What the export dialog shows besides the text of its two password
// fields, which the fields keep.
struct ExportDialogViewState {
    ExportStep step = ExportStep::password;
    bool obscure = true;
    // The password is long enough and confirmed.
    bool passwordsValid = false;
    // A confirmation was typed and differs from the password.
    bool passwordsDiffer = false;
    // The save dialog is open.
    bool picking = false;
    std::optional<QString> errorText;
    std::optional<QString> savedPath;
    QString progressText = QStringLiteral("准备中…");
    double progress = 0;
    // The done step's note of recordings that went in cut or stayed out.
    std::optional<QString> doneNotice;

    bool canStart() const { return passwordsValid && !picking; }
    // While the export runs the dialog cannot be left.
    bool busy() const { return step == ExportStep::running; }

    bool operator==(const ExportDialogViewState&) const = default;
};

// The export dialog without its widgets: the password typed twice, then
// where to save the file, then the core's export followed until it ends.
// A failed run returns to the passwords with its text; what arrives after
// the dialog closed is dropped.
class ExportDialogController final : public StateController<ExportDialogViewState>, private BackupRunHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportDialogController)

public:
    ExportDialogController(ExportDialogServices services, ExportDialogHost& host,
                           std::unique_ptr<Clock> clock = nullptr);
    // The core's export goes on; only its listener stops.
    ~ExportDialogController() override;

    void editPassword(const QString& text);
    void editConfirmation(const QString& text);
    // Shows or hides both fields together.
    void toggleObscure();
    // "导出": asks where to save, then exports there; a cancelled save
    // dialog changes nothing.
    QCoro::Task<void> start();
    void closed();

private:
    void publishPasswords();
    void runExport(const QString& path);
    void progressed(const BackupProgressView& view) override;
    void failed(const QString& text) override;
    void finished() override;

    ExportDialogServices m_services;
    ExportDialogHost& m_host;
    std::unique_ptr<Clock> m_clock;
    BackupRunController m_run;
    QString m_password;
    QString m_confirmation;
    bool m_closed = false;
};

// What the export dialog is made with: the core's backup and the accounts
// registry of `container`.
ExportDialogServices composeExportDialogServices(ProviderContainer& container);

} // namespace cf
