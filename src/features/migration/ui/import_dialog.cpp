#include "features/migration/ui/import_dialog.h"

#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/migration/logic/app_restart.h"
#include "features/migration/logic/backup_rules.h"
#include "features/migration/ui/backup_file_dialogs.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

constexpr int kPreviewLabelWidth = 80;
const QString kPickLabel = QStringLiteral("选择备份文件（.cfb）");

QCoro::Task<void> pickBackupFile(QPointer<ImportDialog> dialog, BackupFileDialogs dialogs,
                                 std::function<void(std::optional<QString>)> onChosen)
{
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<std::optional<QString>> opening = dialogs.openFile(dialog, QStringLiteral("选择备份文件"));
    std::optional<QString> path = co_await opening;
    // A dialog closed meanwhile drops the answer.
    if (dialog)
        onChosen(std::move(path));
}

QCoro::Task<void> readPreview(QPointer<ImportDialog> dialog, QCoro::Task<Result<BackupPreviewInfo>> previewing,
                              std::function<void(const Result<BackupPreviewInfo>&)> onResult)
{
    const Result<BackupPreviewInfo> result = co_await previewing;
    if (dialog)
        onResult(result);
}

QCoro::Task<void> runRestart(QPointer<ImportDialog> dialog, AppRestartFunction restart, std::function<void()> onFailed)
{
    QCoro::Task<bool> restarting = restart();
    const bool started = co_await restarting;
    if (!started && dialog)
        onFailed();
}

} // namespace

ImportDialog::ImportDialog(ProviderContainer& container, QWidget* parent)
    : BackupDialogFrame(parent)
    , m_container(container)
    , m_backup(BackupRunController::serviceOf(container), *this)
{
    setObjectName(QStringLiteral("import-dialog"));
    buildPickPage();
    buildPreviewPage();
    buildRunningPage();
    buildDonePage();
    buildButtons();
    render();
}

// The core's restore goes on; the controller stops listening as it goes.
ImportDialog::~ImportDialog() = default;

void ImportDialog::buildPickPage()
{
    QVBoxLayout* column = addPage(&m_pickPage);
    m_pickFile = backupDialogButton(kPickLabel, QStringLiteral("import-pick-file"), m_pickPage);
    setButtonVariant(m_pickFile, AppButtonVariant::outlined);
    m_pickFile->setIcon(QIcon(appIconPixmap(AppIcon::folderOpenOutline, 18, AppColorScheme::of().primary)));
    connect(m_pickFile, &QPushButton::clicked, this, &ImportDialog::pickFile);
    column->addWidget(m_pickFile);
    m_password = new BackupPasswordField(QStringLiteral("备份密码"), QStringLiteral("import-pw"), m_pickPage);
    connect(m_password, &BackupPasswordField::toggleRequested, this, [this] {
        m_state.obscure = !m_state.obscure;
        render();
    });
    connect(m_password, &BackupPasswordField::textEdited, this, &ImportDialog::render);
    column->addWidget(m_password);
    m_error = backupErrorLabel(m_pickPage);
    m_error->setObjectName(QStringLiteral("import-error"));
    column->addWidget(m_error);
    column->addWidget(backupSecondaryLabel(
        QStringLiteral("需已登录备份所属的同一账号；恢复将覆盖本机该账号当前数据。"), m_pickPage));
}

void ImportDialog::buildPreviewPage()
{
    QVBoxLayout* column = addPage(&m_previewPage);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, kPreviewLabelWidth);
    grid->setColumnStretch(1, 1);
    const QList<PreviewRow> rows = previewRows(BackupPreviewInfo{});
    for (int i = 0; i < rows.size(); ++i) {
        QLabel* label = backupSecondaryLabel(rows[i].label, m_previewPage);
        label->setFixedWidth(kPreviewLabelWidth);
        grid->addWidget(label, i, 0, Qt::AlignTop);
        QLabel* value = backupPlainLabel(QString(), m_previewPage);
        value->setObjectName(QStringLiteral("import-preview-value-%1").arg(i));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, i, 1);
        m_previewValues.append(value);
    }
    column->addLayout(grid);
    column->addWidget(backupWarningBox(QStringLiteral("将覆盖本机当前账号的全部数据（含本机新产生的会议），此操作不可撤销。"
                                                      "登录状态不随备份迁移，恢复后需重新登录。"),
                                       m_previewPage));
}

void ImportDialog::buildRunningPage()
{
    QVBoxLayout* column = addPage(&m_runningPage);
    const BackupProgressWidgets progress = addBackupProgress(column, m_runningPage, QStringLiteral("import"),
                                                             QStringLiteral("恢复中请勿关闭应用；失败时本机数据不受影响"));
    m_progressBar = progress.bar;
    m_progressLabel = progress.text;
}

void ImportDialog::buildDonePage()
{
    QVBoxLayout* column = addPage(&m_donePage);
    column->addWidget(backupIconLabel(AppIcon::checkCircle, AppColorScheme::of().primary, 56, m_donePage), 0,
                      Qt::AlignHCenter);
    m_restoredCount = backupPlainLabel(QString(), m_donePage);
    m_restoredCount->setObjectName(QStringLiteral("import-restored-count"));
    m_restoredCount->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_restoredCount);
    QLabel* hint = backupSecondaryLabel(QStringLiteral("重启应用后生效，需重新登录"), m_donePage);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    m_restartHint = backupErrorLabel(m_donePage);
    m_restartHint->setObjectName(QStringLiteral("import-restart-hint"));
    m_restartHint->setText(QStringLiteral("请重新启动 Confera 以完成恢复"));
    m_restartHint->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_restartHint);
}

void ImportDialog::buildButtons()
{
    m_cancel = backupDialogButton(QStringLiteral("取消"), QStringLiteral("import-cancel"), this);
    setButtonVariant(m_cancel, AppButtonVariant::text);
    connect(m_cancel, &QPushButton::clicked, this, &ImportDialog::reject);

    m_check = backupDialogButton(QStringLiteral("下一步"), QStringLiteral("import-check"), this);
    setButtonVariant(m_check, AppButtonVariant::filled);
    auto* spinnerRow = new QHBoxLayout(m_check);
    spinnerRow->setContentsMargins(12, 0, 12, 0);
    m_checkSpinner = new QProgressBar(m_check);
    m_checkSpinner->setObjectName(QStringLiteral("import-check-spinner"));
    m_checkSpinner->setRange(0, 0);
    m_checkSpinner->setTextVisible(false);
    m_checkSpinner->setFixedSize(32, 6);
    spinnerRow->addWidget(m_checkSpinner, 0, Qt::AlignCenter);
    connect(m_check, &QPushButton::clicked, this, &ImportDialog::check);

    m_back = backupDialogButton(QStringLiteral("上一步"), QStringLiteral("import-back"), this);
    setButtonVariant(m_back, AppButtonVariant::text);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_state.step != ImportStep::preview)
            return;
        m_state.step = ImportStep::pick;
        render();
    });

    m_confirm = backupDialogButton(QStringLiteral("覆盖并恢复"), QStringLiteral("import-confirm"), this);
    setButtonVariant(m_confirm, AppButtonVariant::filled, true);
    connect(m_confirm, &QPushButton::clicked, this, &ImportDialog::runImport);

    m_close = backupDialogButton(QStringLiteral("完成"), QStringLiteral("import-close"), this);
    setButtonVariant(m_close, AppButtonVariant::text);
    connect(m_close, &QPushButton::clicked, this, &ImportDialog::finish);

    m_restart = backupDialogButton(QStringLiteral("立即重启"), QStringLiteral("import-restart"), this);
    setButtonVariant(m_restart, AppButtonVariant::filled);
    connect(m_restart, &QPushButton::clicked, this, &ImportDialog::restart);

    for (QPushButton* button : {m_cancel, m_check, m_back, m_confirm, m_close, m_restart})
        buttonRow()->addWidget(button);
}

void ImportDialog::render()
{
    const ImportStep step = m_state.step;
    setBusy(step == ImportStep::running || m_restarting);
    m_cancel->setVisible(step == ImportStep::pick);
    m_check->setVisible(step == ImportStep::pick);
    m_back->setVisible(step == ImportStep::preview);
    m_confirm->setVisible(step == ImportStep::preview);
    m_close->setVisible(step == ImportStep::done);
    m_restart->setVisible(step == ImportStep::done);
    switch (step) {
    case ImportStep::pick:
        renderPick();
        return;
    case ImportStep::preview:
        renderPreview();
        return;
    case ImportStep::running:
        showBackupProgress(m_progressBar, m_state.progress);
        m_progressLabel->setText(m_state.progressText);
        showPage(m_runningPage, QStringLiteral("正在恢复…"));
        return;
    case ImportStep::done: {
        const quint64 count = m_state.previewInfo ? m_state.previewInfo->meetingCount : 0;
        m_restoredCount->setText(QStringLiteral("已恢复 ") + QString::number(count) + QStringLiteral(" 个会议"));
        m_restartHint->setVisible(m_state.restartFailed);
        m_restart->setEnabled(!m_restarting && !m_state.restartFailed);
        m_close->setEnabled(!m_restarting);
        showPage(m_donePage, QStringLiteral("恢复完成"));
        return;
    }
    }
}

void ImportDialog::renderPick()
{
    m_pickFile->setText(m_state.filePath.value_or(kPickLabel));
    m_pickFile->setEnabled(!m_state.checking);
    m_password->setObscured(m_state.obscure);
    m_error->setVisible(m_state.errorText.has_value());
    m_error->setText(m_state.errorText.value_or(QString()));
    m_check->setText(m_state.checking ? QString() : QStringLiteral("下一步"));
    m_checkSpinner->setVisible(m_state.checking);
    m_check->setEnabled(m_state.filePath.has_value() && isBackupPasswordLongEnough(m_password->text())
                        && !m_state.checking);
    showPage(m_pickPage, QStringLiteral("从备份恢复"));
}

void ImportDialog::renderPreview()
{
    const QList<PreviewRow> rows = previewRows(m_state.previewInfo.value_or(BackupPreviewInfo{}));
    for (int i = 0; i < rows.size() && i < m_previewValues.size(); ++i)
        m_previewValues[i]->setText(rows[i].value);
    showPage(m_previewPage, QStringLiteral("确认恢复"));
}

void ImportDialog::pickFile()
{
    if (m_state.step != ImportStep::pick || m_state.checking)
        return;
    spawn(pickBackupFile(QPointer<ImportDialog>(this), m_container.read(backupFileDialogsProvider),
                         [this](std::optional<QString> path) {
                             if (!path || m_state.step != ImportStep::pick)
                                 return;
                             m_state.filePath = *path;
                             render();
                         }));
}

void ImportDialog::check()
{
    if (m_state.step != ImportStep::pick || m_state.checking || !m_state.filePath
        || !isBackupPasswordLongEnough(m_password->text()))
        return;
    m_state.checking = true;
    m_state.errorText.reset();
    render();
    spawn(readPreview(QPointer<ImportDialog>(this), m_backup.preview(*m_state.filePath, m_password->text()),
                      [this](const Result<BackupPreviewInfo>& result) { onPreview(result); }));
}

void ImportDialog::done(int result)
{
    m_closed = true;
    BackupDialogFrame::done(result);
}

void ImportDialog::onPreview(const Result<BackupPreviewInfo>& result)
{
    if (m_closed)
        return;
    m_state.checking = false;
    result.fold(
        [this](const BackupPreviewInfo& info) {
            m_state.previewInfo = info;
            m_state.step = ImportStep::preview;
        },
        [this](const CfException& error) { m_state.errorText = error.userMessage(); });
    render();
}

void ImportDialog::runImport()
{
    if (m_state.step != ImportStep::preview || !m_state.filePath)
        return;
    m_state.step = ImportStep::running;
    m_state.progressText = QStringLiteral("准备中…");
    m_state.progress = 0;
    render();
    m_backup.runImport(*m_state.filePath, m_password->text());
}

void ImportDialog::progressed(const BackupProgressView& view)
{
    if (m_state.step != ImportStep::running)
        return;
    m_state.progressText = view.text;
    m_state.progress = view.fraction;
    render();
}

void ImportDialog::failed(const QString& text)
{
    m_state.step = ImportStep::pick;
    m_state.errorText = text;
    render();
}

void ImportDialog::finished()
{
    // After an error the dialog has left the running step already.
    if (m_state.step != ImportStep::running)
        return;
    m_state.step = ImportStep::done;
    render();
}

void ImportDialog::finish()
{
    QWidget* context = parentWidget();
    accept();
    AppSnackBar::success(context, QStringLiteral("恢复完成，请重启应用并重新登录"));
}

void ImportDialog::restart()
{
    if (m_state.step != ImportStep::done || m_restarting || m_state.restartFailed)
        return;
    m_restarting = true;
    render();
    spawn(runRestart(QPointer<ImportDialog>(this), m_container.read(appRestartProvider), [this] {
        m_restarting = false;
        m_state.restartFailed = true;
        render();
    }));
}

} // namespace cf
