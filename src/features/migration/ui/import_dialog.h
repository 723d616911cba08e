#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include "features/migration/logic/import_dialog_controller.h"
#include "features/migration/logic/import_dialog_host.h"
#include "features/migration/ui/backup_dialog_parts.h"
#include "features/migration/ui/backup_file_dialogs.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace cf {

// Picks a backup file, checks its password, shows what the backup holds and
// restores it on confirmation, then offers the restart the restore needs.
// It renders its controller's ImportDialogViewState; the open dialog it
// shows is one of `fileDialogs`.
class ImportDialog final : public BackupDialogFrame, private ImportDialogHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportDialog)

public:
    ImportDialog(ImportDialogServices services, BackupFileDialogs fileDialogs, QWidget* parent = nullptr);
    ~ImportDialog() override;

    const ImportDialogViewState& state() const;

    void done(int result) override;

private:
    QCoro::Task<std::optional<QString>> chooseBackupFile(QString title) override;

    void buildPickPage();
    void buildPreviewPage();
    void buildRunningPage();
    void buildDonePage();
    void buildButtons();
    void render();
    void renderPick();
    void renderPreview();

    BackupFileDialogs m_fileDialogs;
    std::unique_ptr<ImportDialogController> m_controller;

    QWidget* m_pickPage = nullptr;
    QWidget* m_previewPage = nullptr;
    QWidget* m_runningPage = nullptr;
    QWidget* m_donePage = nullptr;
    QPushButton* m_pickFile = nullptr;
    BackupPasswordField* m_password = nullptr;
    QLabel* m_error = nullptr;
    QList<QLabel*> m_previewValues;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_restoredCount = nullptr;
    QLabel* m_restartHint = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_check = nullptr;
    QProgressBar* m_checkSpinner = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_restart = nullptr;
};

} // namespace cf
