#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "features/migration/logic/export_dialog_controller.h"
#include "features/migration/logic/export_dialog_host.h"
#include "features/migration/ui/backup_dialog_parts.h"
#include "features/migration/ui/backup_file_dialogs.h"

class QLabel;
class QScrollArea;
class QProgressBar;
class QPushButton;

namespace cf {

// Asks for the backup password twice, then for where to save the file, and
// follows the core's export until it ends. It renders its controller's
// ExportDialogViewState; the save dialog it opens is one of `fileDialogs`.
class ExportDialog final : public BackupDialogFrame, private ExportDialogHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportDialog)

public:
    ExportDialog(ExportDialogServices services, BackupFileDialogs fileDialogs, QWidget* parent = nullptr);
    ~ExportDialog() override;

    const ExportDialogViewState& state() const;

    void done(int result) override;

private:
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString defaultName) override;

    void buildPasswordPage();
    void buildRunningPage();
    void buildDonePage();
    void render();

    BackupFileDialogs m_fileDialogs;
    std::unique_ptr<ExportDialogController> m_controller;

    QWidget* m_passwordPage = nullptr;
    QWidget* m_runningPage = nullptr;
    QWidget* m_donePage = nullptr;
    BackupPasswordField* m_password = nullptr;
    BackupPasswordField* m_confirm = nullptr;
    QLabel* m_mismatch = nullptr;
    QLabel* m_error = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_savedPath = nullptr;
    QLabel* m_doneNotice = nullptr;
    QScrollArea* m_doneNoticeArea = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace cf
