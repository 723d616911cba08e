/*
 * Runs the import dialog over four steps: picking a file and password, previewing the backup,
 * running the restore, and a done page that offers a restart or exiting the application. Clicks
 * call the ImportDialogController, several of them as spawned coroutines. Each stateChanged calls
 * render, which sets the busy flag, shows only the step's buttons and fills that step's page. The
 * preview grid is built once from the rows the state lists at construction, and later renders only
 * write their values. The dialog is the controller's host and chooses the backup file through the
 * injected open dialog.
 */
#include "features/migration/ui/import_dialog.h"

#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

constexpr int kPreviewLabelWidth = 80;
const QString kPickLabel = QStringLiteral("选择备份文件（.cfb）");

} // namespace

ImportDialog::ImportDialog(ImportDialogServices services, BackupFileDialogs fileDialogs, QWidget* parent)
    : BackupDialogFrame(parent)
    , m_fileDialogs(std::move(fileDialogs))
    , m_controller(std::make_unique<ImportDialogController>(std::move(services), static_cast<ImportDialogHost&>(*this)))
{
    setObjectName(QStringLiteral("import-dialog"));
    buildPickPage();
    buildPreviewPage();
    buildRunningPage();
    buildDonePage();
    // The buttons are built before the first render because render sets every button's visibility
    // and enabled state.
    buildButtons();
    render();
    connect(m_controller.get(), &ControllerBase::stateChanged, this, &ImportDialog::render);
}

ImportDialog::~ImportDialog() = default;

const ImportDialogViewState& ImportDialog::state() const
{
    return m_controller->state();
}

void ImportDialog::done(int result)
{
    // The controller is told before QDialog::done hides the dialog and the frame's
    // WA_DeleteOnClose deletes it.
    m_controller->closed();
    BackupDialogFrame::done(result);
}

// Not a coroutine itself: nothing of this dialog is held while the open
// dialog is shown, so a dialog torn down meanwhile leaves nothing behind.
QCoro::Task<std::optional<QString>> ImportDialog::chooseBackupFile(QString title)
{
    return m_fileDialogs.openFile(this, std::move(title));
}

void ImportDialog::buildPickPage()
{
    QVBoxLayout* column = addPage(&m_pickPage);
    m_pickFile = backupDialogButton(kPickLabel, QStringLiteral("import-pick-file"), m_pickPage);
    setButtonVariant(m_pickFile, AppButtonVariant::outlined);
    m_pickFile->setIcon(QIcon(appIconPixmap(AppIcon::folderOpenOutline, 18, AppColorScheme::of().primary)));
    // Choosing runs as a spawned coroutine. The controller asks this dialog for a file through
    // chooseBackupFile, and the chosen path returns as the button's text on a later render.
    connect(m_pickFile, &QPushButton::clicked, this, [this] { spawn(m_controller->chooseFile()); });
    column->addWidget(m_pickFile);
    m_password = new BackupPasswordField(QStringLiteral("备份密码"), QStringLiteral("import-pw"), m_pickPage);
    connect(m_password, &BackupPasswordField::toggleRequested, m_controller.get(),
            &ImportDialogController::toggleObscure);
    connect(m_password, &BackupPasswordField::textEdited, this,
            [this] { m_controller->editPassword(m_password->text()); });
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
    // One grid row is built for each entry of shownPreviewRows as it stands now, and the labels
    // are fixed from then on. With five rows, for example, the values are named
    // "import-preview-value-0" to "import-preview-value-4", and renderPreview can fill no more
    // than those five.
    const QList<PreviewRow> rows = m_controller->state().shownPreviewRows();
    for (int i = 0; i < rows.size(); ++i) {
        QLabel* label = backupSecondaryLabel(rows[i].label, m_previewPage);
        // Each label is fixed to the 80-pixel minimum of column 0, so the values line up in column
        // 1, which takes all the stretch.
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
    QLabel* why = backupSecondaryLabel(QStringLiteral("重启前无法继续使用：恢复的数据将在重启时替换本机数据，"
                                                      "在此之前新建或修改的内容会被覆盖。"),
                                       m_donePage);
    why->setObjectName(QStringLiteral("import-restart-note"));
    why->setAlignment(Qt::AlignHCenter);
    column->addWidget(why);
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
    // A layout on the button itself lays the spinner over the button's face, centred with 12
    // pixels of side margin. The 0..0 range keeps it spinning whenever it is visible.
    auto* spinnerRow = new QHBoxLayout(m_check);
    spinnerRow->setContentsMargins(12, 0, 12, 0);
    m_checkSpinner = new QProgressBar(m_check);
    m_checkSpinner->setObjectName(QStringLiteral("import-check-spinner"));
    m_checkSpinner->setRange(0, 0);
    m_checkSpinner->setTextVisible(false);
    m_checkSpinner->setFixedSize(32, 6);
    spinnerRow->addWidget(m_checkSpinner, 0, Qt::AlignCenter);
    // The check is spawned, so the click returns at once. The checking flag it drives reaches the
    // spinner and the button through render.
    connect(m_check, &QPushButton::clicked, this, [this] { spawn(m_controller->check()); });

    m_back = backupDialogButton(QStringLiteral("上一步"), QStringLiteral("import-back"), this);
    setButtonVariant(m_back, AppButtonVariant::text);
    // Back and confirm go straight to controller slots without spawning, unlike the pick, check,
    // exit and restart buttons.
    connect(m_back, &QPushButton::clicked, m_controller.get(), &ImportDialogController::back);

    m_confirm = backupDialogButton(QStringLiteral("覆盖并恢复"), QStringLiteral("import-confirm"), this);
    setButtonVariant(m_confirm, AppButtonVariant::filled, true);
    connect(m_confirm, &QPushButton::clicked, m_controller.get(), &ImportDialogController::confirm);

    m_close = backupDialogButton(QStringLiteral("退出应用"), QStringLiteral("import-close"), this);
    setButtonVariant(m_close, AppButtonVariant::text);
    connect(m_close, &QPushButton::clicked, this, [this] { spawn(m_controller->exitApplication()); });

    m_restart = backupDialogButton(QStringLiteral("立即重启"), QStringLiteral("import-restart"), this);
    setButtonVariant(m_restart, AppButtonVariant::filled);
    connect(m_restart, &QPushButton::clicked, this, [this] { spawn(m_controller->restart()); });

    // All six buttons sit in one row after the frame's stretch. render hides all but the current
    // step's pair.
    for (QPushButton* button : {m_cancel, m_check, m_back, m_confirm, m_close, m_restart})
        buttonRow()->addWidget(button);
}

void ImportDialog::render()
{
    const ImportDialogViewState& view = m_controller->state();
    const ImportStep step = view.step;
    setBusy(view.busy());
    // Pick shows cancel and next, preview shows back and confirm, and done shows exit and restart.
    // The running step shows no buttons.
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
        showBackupProgress(m_progressBar, view.progress);
        m_progressLabel->setText(view.progressText);
        showPage(m_runningPage, QStringLiteral("正在恢复…"));
        return;
    case ImportStep::done:
        m_restoredCount->setText(view.restoredText());
        // The restart hint shows only when the view reports restartFailed.
        m_restartHint->setVisible(view.restartFailed);
        // Both done-page buttons are enabled from the view, so a restart or exit already under way
        // can disable them.
        m_restart->setEnabled(view.canRestart());
        m_close->setEnabled(view.canExit());
        showPage(m_donePage, QStringLiteral("恢复完成"));
        return;
    }
}

void ImportDialog::renderPick()
{
    const ImportDialogViewState& view = m_controller->state();
    // The pick button shows the chosen path once there is one, and the pick label until then.
    m_pickFile->setText(view.filePath.value_or(kPickLabel));
    m_pickFile->setEnabled(!view.checking);
    m_password->setObscured(view.obscure);
    m_error->setVisible(view.errorText.has_value());
    m_error->setText(view.errorText.value_or(QString()));
    // While checking, the button's text is cleared so the spinner is the only thing on its face.
    // The pick button is disabled for that time.
    m_check->setText(view.checking ? QString() : QStringLiteral("下一步"));
    m_checkSpinner->setVisible(view.checking);
    m_check->setEnabled(view.canCheck());
    showPage(m_pickPage, QStringLiteral("从备份恢复"));
}

void ImportDialog::renderPreview()
{
    const QList<PreviewRow> rows = m_controller->state().shownPreviewRows();
    // The second bound stops at the values built in the constructor. If six rows are listed now
    // but five were built, only the first five values are set.
    for (int i = 0; i < rows.size() && i < m_previewValues.size(); ++i)
        m_previewValues[i]->setText(rows[i].value);
    showPage(m_previewPage, QStringLiteral("确认恢复"));
}

} // namespace cf
