#include "features/migration/ui/export_dialog.h"

#include <utility>

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/providers/core_providers.h"
#include "features/migration/logic/backup_rules.h"
#include "features/migration/logic/backup_service.h"
#include "features/migration/ui/backup_file_dialogs.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

const QString kDoneWarning = QStringLiteral(
    "备份文件含全部数据的密码加密副本，请妥善保管：\n"
    "· 勿放入网盘/云同步目录（OneDrive、iCloud、坚果云等），避免随账号泄露\n"
    "· 备份文件与密码分开保管，两者同失或密码遗忘均无法恢复\n"
    "· 换设备传输建议 U 盘或局域网直连");

QCoro::Task<void> pickSaveLocation(QPointer<ExportDialog> dialog, BackupFileDialogs dialogs,
                                   std::function<void(std::optional<QString>)> onChosen)
{
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<std::optional<QString>> saving =
        dialogs.saveFile(dialog, QStringLiteral("选择备份文件保存位置"), defaultBackupFileName(QDate::currentDate()));
    std::optional<QString> path = co_await saving;
    // A dialog closed meanwhile drops the answer.
    if (dialog)
        onChosen(std::move(path));
}

} // namespace

ExportDialog::ExportDialog(ProviderContainer& container, QWidget* parent)
    : BackupDialogFrame(parent)
    , m_container(container)
    , m_backup(BackupRunController::serviceOf(container), *this)
{
    setObjectName(QStringLiteral("export-dialog"));
    buildPasswordPage();
    buildRunningPage();
    buildDonePage();

    m_cancel = backupDialogButton(QStringLiteral("取消"), QStringLiteral("export-cancel"), this);
    setButtonVariant(m_cancel, AppButtonVariant::text);
    connect(m_cancel, &QPushButton::clicked, this, &ExportDialog::reject);
    m_start = backupDialogButton(QStringLiteral("导出"), QStringLiteral("export-start"), this);
    setButtonVariant(m_start, AppButtonVariant::filled);
    connect(m_start, &QPushButton::clicked, this, &ExportDialog::start);
    m_close = backupDialogButton(QStringLiteral("完成"), QStringLiteral("export-close"), this);
    setButtonVariant(m_close, AppButtonVariant::filled);
    connect(m_close, &QPushButton::clicked, this, &ExportDialog::accept);
    buttonRow()->addWidget(m_cancel);
    buttonRow()->addWidget(m_start);
    buttonRow()->addWidget(m_close);
    render();
}

// The core's export goes on; the controller stops listening as it goes.
ExportDialog::~ExportDialog() = default;

void ExportDialog::buildPasswordPage()
{
    QVBoxLayout* column = addPage(&m_passwordPage);
    column->addWidget(backupSecondaryLabel(
        QStringLiteral("备份包含全部会议、转写、纪要、热词库与录音（明文数据经密码加密）。"), m_passwordPage));
    m_password = new BackupPasswordField(QStringLiteral("备份密码（至少 8 位）"), QStringLiteral("export-pw1"),
                                         m_passwordPage);
    m_confirm = new BackupPasswordField(QStringLiteral("确认密码"), QStringLiteral("export-pw2"), m_passwordPage);
    for (BackupPasswordField* field : {m_password, m_confirm}) {
        connect(field, &BackupPasswordField::toggleRequested, this, &ExportDialog::toggleObscure);
        connect(field, &BackupPasswordField::textEdited, this, &ExportDialog::render);
        column->addWidget(field);
    }
    m_mismatch = backupErrorLabel(m_passwordPage);
    m_mismatch->setObjectName(QStringLiteral("export-mismatch"));
    m_mismatch->setText(QStringLiteral("两次输入不一致"));
    column->addWidget(m_mismatch);
    m_error = backupErrorLabel(m_passwordPage);
    m_error->setObjectName(QStringLiteral("export-error"));
    column->addWidget(m_error);
    column->addWidget(backupSecondaryLabel(QStringLiteral("请牢记密码：密码丢失则备份无法恢复，且不上传任何云端。"),
                                           m_passwordPage));
}

void ExportDialog::buildRunningPage()
{
    QVBoxLayout* column = addPage(&m_runningPage);
    const BackupProgressWidgets progress = addBackupProgress(column, m_runningPage, QStringLiteral("export"),
                                                             QStringLiteral("导出中请勿关闭应用或开始会议"));
    m_progressBar = progress.bar;
    m_progressLabel = progress.text;
}

void ExportDialog::buildDonePage()
{
    QVBoxLayout* column = addPage(&m_donePage);
    column->addWidget(backupIconLabel(AppIcon::checkCircle, AppDesignTokens::of().success, 56, m_donePage), 0,
                      Qt::AlignHCenter);
    column->addWidget(makePlainLabel(QStringLiteral("备份文件已保存"), m_donePage,
                                     {.semiBold = true, .alignment = Qt::AlignHCenter, .wordWrap = true}));
    m_savedPath = backupSecondaryLabel(QString(), m_donePage);
    m_savedPath->setObjectName(QStringLiteral("export-saved-path"));
    m_savedPath->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_savedPath);
    column->addWidget(backupWarningBox(kDoneWarning, m_donePage));
}

void ExportDialog::render()
{
    const ExportStep step = m_state.step;
    setBusy(step == ExportStep::running);
    m_cancel->setVisible(step == ExportStep::password);
    m_start->setVisible(step == ExportStep::password);
    m_close->setVisible(step == ExportStep::done);
    switch (step) {
    case ExportStep::password: {
        const QString password = m_password->text();
        const QString confirmation = m_confirm->text();
        m_password->setObscured(m_state.obscure);
        m_confirm->setObscured(m_state.obscure);
        m_mismatch->setVisible(exportPasswordsDiffer(password, confirmation));
        m_error->setVisible(m_state.errorText.has_value());
        m_error->setText(m_state.errorText.value_or(QString()));
        m_start->setEnabled(isExportPasswordValid(password, confirmation) && !m_picking);
        showPage(m_passwordPage, QStringLiteral("导出备份"));
        return;
    }
    case ExportStep::running:
        showBackupProgress(m_progressBar, m_state.progress);
        m_progressLabel->setText(m_state.progressText);
        showPage(m_runningPage, QStringLiteral("正在导出…"));
        return;
    case ExportStep::done:
        m_savedPath->setText(m_state.savedPath.value_or(QString()));
        showPage(m_donePage, QStringLiteral("导出完成"));
        return;
    }
}

void ExportDialog::toggleObscure()
{
    m_state.obscure = !m_state.obscure;
    render();
}

void ExportDialog::start()
{
    if (m_state.step != ExportStep::password || m_picking
        || !isExportPasswordValid(m_password->text(), m_confirm->text()))
        return;
    // One save dialog at a time.
    m_picking = true;
    render();
    QPointer<ExportDialog> self(this);
    spawn(pickSaveLocation(self, m_container.read(backupFileDialogsProvider), [this](std::optional<QString> path) {
        m_picking = false;
        if (path)
            runExport(*path);
        else
            render();
    }));
}

void ExportDialog::runExport(const QString& path)
{
    m_state.step = ExportStep::running;
    m_state.savedPath = path;
    m_state.progressText = QStringLiteral("准备中…");
    m_state.progress = 0;
    render();
    const QString label = currentAccountLabel(*m_container.read(accountsStoreProvider));
    m_backup.runExport(path, m_password->text(), label);
}

void ExportDialog::progressed(const BackupProgressView& view)
{
    if (m_state.step != ExportStep::running)
        return;
    m_state.progressText = view.text;
    m_state.progress = view.fraction;
    render();
}

void ExportDialog::failed(const QString& text)
{
    m_state.step = ExportStep::password;
    m_state.errorText = text;
    render();
}

void ExportDialog::finished()
{
    // After an error the dialog has left the running step already.
    if (m_state.step != ExportStep::running)
        return;
    m_state.step = ExportStep::done;
    render();
}

} // namespace cf
