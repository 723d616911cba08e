/*
 * Shows a modal rename box for a meeting title, with a length counter and a save button the rename
 * rules enable, and runs the rename once it closes with a save. The dialog deletes itself when it
 * finishes and settles its outcome either in done or, if destroyed first, as not saved.
 * showMeetingRenameDialog awaits that outcome, copies the typed text while the dialog still
 * exists, checks the opener is still shown, then stores the title and turns the result into a
 * snack bar of the matching kind.
 */
#include "features/postmeeting/ui/meeting_rename_dialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/logging/cf_log.h"
#include "features/postmeeting/logic/rename_meeting.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_dialog_frame.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/runes_length_formatter.h"

namespace cf {

namespace {

QPushButton* dialogButton(const QString& label, const QString& key, AppButtonVariant variant, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    // No default button: Enter in the field must not save.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    setButtonVariant(button, variant);
    return button;
}

} // namespace

MeetingRenameDialog::MeetingRenameDialog(const QString& currentTitle, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("meeting-rename-dialog"));
    const QString title = QStringLiteral("重命名会议");
    setWindowTitle(title);
    // A click outside the card closes the dialog like cancel.
    ElevatedSurface* card = installAppDialogFrame(this, {.closesOnOutsideClick = true});
    card->setFixedWidth(420);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);
    column->addWidget(makePlainLabel(title, card, {.font = appFont(AppTextStyle::title)}));
    column->addSpacing(16);
    column->addWidget(makePlainLabel(QStringLiteral("会议标题"), card, {.pixelSize = 13}));
    column->addSpacing(6);

    m_field = new QLineEdit(card);
    m_field->setObjectName(QStringLiteral("meeting-rename-field"));
    setFormControlStyle(m_field);
    m_field->setText(renameInitialTitle(currentTitle));
    // The cursor goes to the end of the prefilled title.
    m_field->setCursorPosition(static_cast<int>(m_field->text().size()));
    // Parented to the field, which owns it; it keeps input within kMeetingTitleMaxRunes.
    new RunesLengthFormatter(kMeetingTitleMaxRunes, m_field);
    column->addWidget(m_field);
    column->addSpacing(4);

    m_counter = makePlainLabel(QString(), card, {.pixelSize = 12, .alignment = Qt::AlignRight});
    m_counter->setObjectName(QStringLiteral("meeting-rename-counter"));
    column->addWidget(m_counter);
    column->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = dialogButton(QStringLiteral("取消"), QStringLiteral("meeting-rename-cancel"), AppButtonVariant::text,
                                card);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_confirm = dialogButton(QStringLiteral("保存"), QStringLiteral("meeting-rename-confirm"),
                             AppButtonVariant::filled, card);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, &MeetingRenameDialog::onTextChanged);
    // Called once by hand so the counter and the save button match the prefilled title before any
    // typing.
    onTextChanged(m_field->text());
    m_field->setFocus();
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

MeetingRenameDialog::~MeetingRenameDialog()
{
    // Gone with its window: nothing was saved.
    settle(false);
}

QString MeetingRenameDialog::text() const
{
    return m_field->text();
}

void MeetingRenameDialog::onTextChanged(const QString& text)
{
    m_counter->setText(renameCounterText(text));
    m_confirm->setEnabled(renameCanSave(text));
}

void MeetingRenameDialog::done(int result)
{
    // The base done emits finished first, so the text copy in showMeetingRenameDialog runs before
    // the outcome is settled.
    QDialog::done(result);
    settle(result == QDialog::Accepted);
}

void MeetingRenameDialog::settle(bool saved)
{
    settleConfirmOutcome(m_state, saved);
}

QCoro::Task<bool> showMeetingRenameDialog(QWidget* context, std::shared_ptr<const RenameMeetingSource> source,
                                          QString currentTitle, QString meetingId, std::function<bool()> openerShown)
{
    // Taken now, so the outcome shows even when the opener has gone by then.
    const QPointer<AppSnackBarHost> messenger = AppSnackBarHost::of(context);
    const QPointer<QWidget> opener = context;
    // The default check reads the opener through a QPointer, so a deleted opener counts as not
    // shown.
    if (!openerShown)
        openerShown = [opener] { return opener && opener->isVisible(); };

    // Parented to the opener's window, or to none without a context.
    auto* dialog = new MeetingRenameDialog(currentTitle, context ? context->window() : nullptr);
    dialog->open();
    // Read while the dialog still exists: it deletes itself after closing.
    QString text;
    // text lives in the coroutine frame, which outlives the await, so the capture by reference
    // stays valid.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &text] { text = dialog->text(); });
    const ConfirmOutcome saved = co_await dialog->closed();
    // Any outcome but a save returns false without touching the title.
    if (saved != true)
        co_return false;
    // Checked after the dialog closes: the page may have gone while it was open, and then nothing
    // is stored.
    if (!openerShown()) {
        cfWarn(QStringLiteral("postmeeting"),
               QStringLiteral("meeting rename aborted: page unmounted during dialog, title not saved"));
        AppSnackBar::showOn(messenger, QStringLiteral("页面已关闭，重命名未提交"));
        co_return false;
    }
    // Read when the title is stored: the core then open is the one that stores it.
    RenameMeetingServices services = source->services();
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<RenameMeetingResult> renaming = renameMeeting(std::move(services), std::move(meetingId), text);
    const RenameMeetingResult result = co_await renaming;
    // Each notice kind maps to its own snack bar style; none shows nothing.
    switch (result.notice) {
    case RenameNotice::none:
        break;
    case RenameNotice::info:
        AppSnackBar::showOn(messenger, result.message);
        break;
    case RenameNotice::success:
        AppSnackBar::successOn(messenger, result.message);
        break;
    case RenameNotice::error:
        AppSnackBar::errorOn(messenger, result.message);
        break;
    }
    // True only when the rename result says the title was stored.
    co_return result.stored;
}

} // namespace cf
