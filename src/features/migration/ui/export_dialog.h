#pragma once

#include <optional>

#include <QPointer>
#include <QString>

#include "features/migration/logic/backup_run_controller.h"
#include "features/migration/ui/backup_dialog_parts.h"
#include "native/generated/core_types.h"
#include "platform/async/stream.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace cf {

class ProviderContainer;

enum class ExportStep { password, running, done };

// What the export dialog shows besides the two password fields, which keep
// their own text.
struct ExportDialogState {
    ExportStep step = ExportStep::password;
    bool obscure = true;
    std::optional<QString> errorText;
    std::optional<QString> savedPath;
    QString progressText = QStringLiteral("准备中…");
    double progress = 0;
};

// Asks for the backup password twice, then for where to save the file, and
// follows the core's export until it ends.
class ExportDialog final : public BackupDialogFrame, private BackupRunHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportDialog)

public:
    ExportDialog(ProviderContainer& container, QWidget* parent = nullptr);
    ~ExportDialog() override;

    const ExportDialogState& state() const { return m_state; }

private:
    void buildPasswordPage();
    void buildRunningPage();
    void buildDonePage();
    void render();
    void toggleObscure();
    void start();
    void runExport(const QString& path);
    void progressed(const BackupProgressView& view) override;
    void failed(const QString& text) override;
    void finished() override;

    ProviderContainer& m_container;
    ExportDialogState m_state;
    BackupRunController m_backup;
    bool m_picking = false;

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
    QPushButton* m_cancel = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace cf
