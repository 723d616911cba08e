/*
 * Runs the export dialog: password, running and done pages in the shared frame, and a button row.
 * User actions go to the ExportDialogController. Each stateChanged calls render, which reads the
 * controller's view state, sets the frame's busy flag, shows only the step's buttons and fills the
 * step's page. The dialog is also the controller's host and answers its request for a save path
 * with the injected save dialog. Any way of closing goes through done, which tells the controller
 * first.
 */
#include "features/migration/ui/export_dialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kDoneNoticeMaxHeight = 140;

const QString kDoneWarning = QStringLiteral(
    "备份文件含全部数据的密码加密副本，请妥善保管：\n"
    "· 勿放入网盘/云同步目录（OneDrive、iCloud、坚果云等），避免随账号泄露\n"
    "· 备份文件与密码分开保管，两者同失或密码遗忘均无法恢复\n"
    "· 换设备传输建议 U 盘或局域网直连");

} // namespace

ExportDialog::ExportDialog(ExportDialogServices services, BackupFileDialogs fileDialogs, QWidget* parent)
    : BackupDialogFrame(parent)
    , m_fileDialogs(std::move(fileDialogs))
    , m_controller(std::make_unique<ExportDialogController>(std::move(services), static_cast<ExportDialogHost&>(*this)))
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
    // The start coroutine is spawned, not awaited, so the click handler returns at once. Its
    // progress reaches the widgets only through stateChanged.
    connect(m_start, &QPushButton::clicked, this, [this] { spawn(m_controller->start()); });
    m_close = backupDialogButton(QStringLiteral("完成"), QStringLiteral("export-close"), this);
    setButtonVariant(m_close, AppButtonVariant::filled);
    connect(m_close, &QPushButton::clicked, this, &ExportDialog::accept);
    buttonRow()->addWidget(m_cancel);
    buttonRow()->addWidget(m_start);
    buttonRow()->addWidget(m_close);
    // One render before connecting shows the password page and its buttons from the start. Later
    // renders come from stateChanged.
    render();
    connect(m_controller.get(), &ControllerBase::stateChanged, this, &ExportDialog::render);
}

ExportDialog::~ExportDialog() = default;

const ExportDialogViewState& ExportDialog::state() const
{
    return m_controller->state();
}

void ExportDialog::done(int result)
{
    // The controller learns of the close while the dialog still exists. QDialog::done then hides
    // it, and the frame's WA_DeleteOnClose deletes it.
    m_controller->closed();
    BackupDialogFrame::done(result);
}

// Not a coroutine itself: nothing of this dialog is held while the save
// dialog is open, so a dialog torn down meanwhile leaves nothing behind.
QCoro::Task<std::optional<QString>> ExportDialog::chooseSavePath(QString title, QString defaultName)
{
    return m_fileDialogs.saveFile(this, std::move(title), std::move(defaultName));
}

void ExportDialog::buildPasswordPage()
{
    QVBoxLayout* column = addPage(&m_passwordPage);
    column->addWidget(backupSecondaryLabel(
        QStringLiteral("备份包含全部会议、转写、纪要、热词库与录音（明文数据经密码加密）。"), m_passwordPage));
    m_password = new BackupPasswordField(QStringLiteral("备份密码（至少 8 位）"), QStringLiteral("export-pw1"),
                                         m_passwordPage);
    m_confirm = new BackupPasswordField(QStringLiteral("确认密码"), QStringLiteral("export-pw2"), m_passwordPage);
    // Every change forwards the field's full current text, so the controller always holds the
    // latest password and confirmation.
    connect(m_password, &BackupPasswordField::textEdited, this,
            [this] { m_controller->editPassword(m_password->text()); });
    connect(m_confirm, &BackupPasswordField::textEdited, this,
            [this] { m_controller->editConfirmation(m_confirm->text()); });
    // Both eyes send the same toggle. A tap on either flips both fields once render applies
    // view.obscure.
    for (BackupPasswordField* field : {m_password, m_confirm}) {
        connect(field, &BackupPasswordField::toggleRequested, m_controller.get(),
                &ExportDialogController::toggleObscure);
        column->addWidget(field);
    }
    m_mismatch = backupErrorLabel(m_passwordPage);
    m_mismatch->setObjectName(QStringLiteral("export-mismatch"));
    // The mismatch text never changes. render only shows or hides it from passwordsDiffer.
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
    // One line a damaged recording: however many there are, the dialog
    // stays on the screen.
    m_doneNotice = backupErrorLabel(m_donePage);
    m_doneNotice->setObjectName(QStringLiteral("export-done-notice"));
    // backupErrorLabel returned the label hidden. It is shown here, so the notice's visibility is
    // controlled by hiding or showing the area.
    m_doneNotice->show();
    m_doneNoticeArea = new QScrollArea(m_donePage);
    m_doneNoticeArea->setObjectName(QStringLiteral("export-done-notice-area"));
    m_doneNoticeArea->setFrameShape(QFrame::NoFrame);
    // A resizable widget takes the area's width, so the label wraps. Turning the horizontal bar
    // off keeps long lines from widening the dialog.
    m_doneNoticeArea->setWidgetResizable(true);
    m_doneNoticeArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_doneNoticeArea->setMaximumHeight(kDoneNoticeMaxHeight);
    m_doneNoticeArea->setWidget(m_doneNotice);
    m_doneNoticeArea->hide();
    column->addWidget(m_doneNoticeArea);
    column->addWidget(backupWarningBox(kDoneWarning, m_donePage));
}

void ExportDialog::render()
{
    const ExportDialogViewState& view = m_controller->state();
    const ExportStep step = view.step;
    // Busy is reapplied on every render, so Escape and close are blocked in exactly the states the
    // view reports as busy.
    setBusy(view.busy());
    // Cancel and export show only on the password step, and done only on the done step. The
    // running step shows no buttons.
    m_cancel->setVisible(step == ExportStep::password);
    m_start->setVisible(step == ExportStep::password);
    m_close->setVisible(step == ExportStep::done);
    switch (step) {
    case ExportStep::password:
        m_password->setObscured(view.obscure);
        m_confirm->setObscured(view.obscure);
        m_mismatch->setVisible(view.passwordsDiffer);
        // Visibility and text both come from errorText, so a cleared error hides the label and
        // empties it.
        m_error->setVisible(view.errorText.has_value());
        m_error->setText(view.errorText.value_or(QString()));
        m_start->setEnabled(view.canStart());
        showPage(m_passwordPage, QStringLiteral("导出备份"));
        return;
    case ExportStep::running:
        // A progress of 0 keeps the bar spinning until the first fraction above 0 arrives.
        showBackupProgress(m_progressBar, view.progress);
        m_progressLabel->setText(view.progressText);
        showPage(m_runningPage, QStringLiteral("正在导出…"));
        return;
    case ExportStep::done:
        m_savedPath->setText(view.savedPath.value_or(QString()));
        m_doneNotice->setText(view.doneNotice.value_or(QString()));
        // The notice area appears only when the view has a doneNotice, so a clean export shows
        // just the path and the warning box.
        m_doneNoticeArea->setVisible(view.doneNotice.has_value());
        showPage(m_donePage, QStringLiteral("导出完成"));
        return;
    }
}

} // namespace cf
