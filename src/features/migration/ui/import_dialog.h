#pragma once

#include <optional>

#include <QPointer>
#include <QString>

#include "core/errors/result.h"
#include "features/migration/logic/backup_run_controller.h"
#include "features/migration/ui/backup_dialog_parts.h"
#include "native/generated/core_types.h"
#include "platform/async/stream.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace cf {

class ProviderContainer;

enum class ImportStep { pick, preview, running, done };

// What the import dialog shows besides the password field, which keeps its
// own text.
struct ImportDialogState {
    ImportStep step = ImportStep::pick;
    std::optional<QString> filePath;
    bool obscure = true;
    bool checking = false;
    std::optional<QString> errorText;
    std::optional<BackupPreviewInfo> previewInfo;
    QString progressText = QStringLiteral("准备中…");
    double progress = 0;
    // The new instance could not be started; the user restarts by hand.
    bool restartFailed = false;
};

// Picks a backup file, checks its password with the core's preview, shows
// what the backup holds and restores it on confirmation. A restore takes
// effect when the application starts again, which the done step offers.
class ImportDialog final : public BackupDialogFrame, private BackupRunHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportDialog)

public:
    ImportDialog(ProviderContainer& container, QWidget* parent = nullptr);
    ~ImportDialog() override;

    const ImportDialogState& state() const { return m_state; }

    void done(int result) override;

private:
    void buildPickPage();
    void buildPreviewPage();
    void buildRunningPage();
    void buildDonePage();
    void buildButtons();
    void render();
    void renderPick();
    void renderPreview();
    void pickFile();
    void check();
    void onPreview(const Result<BackupPreviewInfo>& result);
    void runImport();
    void progressed(const BackupProgressView& view) override;
    void failed(const QString& text) override;
    void finished() override;
    void finish();
    void restart();

    ProviderContainer& m_container;
    ImportDialogState m_state;
    BackupRunController m_backup;
    bool m_restarting = false;
    // A preview the core still runs answers into a closed dialog: dropped.
    bool m_closed = false;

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
