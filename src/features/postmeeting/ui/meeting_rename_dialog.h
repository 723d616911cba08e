#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "features/postmeeting/logic/rename_meeting.h"
#include "ui/widgets/app_confirm_dialog.h"
#endif

class QLabel;
class QLineEdit;
class QPushButton;

namespace cf {

// The title field with its counter, "取消" and "保存". Closes accepted only
// by "保存"; Enter does not submit.
class MeetingRenameDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingRenameDialog)

public:
    MeetingRenameDialog(const QString& currentTitle, QWidget* parent);
    ~MeetingRenameDialog() override;

    QString text() const;
    // Completes once the dialog has closed or gone: true only for "保存".
    ConfirmOutcomeAwaiter closed() const { return ConfirmOutcomeAwaiter(m_state); }

    void done(int result) override;

private:
    void onTextChanged(const QString& text);
    void settle(bool saved);

    std::shared_ptr<ConfirmOutcomeState> m_state = std::make_shared<ConfirmOutcomeState>();
    QLineEdit* m_field = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_confirm = nullptr;
};

// Renames a meeting: asks for the new title over the window of `context`,
// stores it, refreshes the meetings list in the background and reports the
// outcome in a snack bar of the opener's host. True when the title was
// stored. `openerShown` tells whether the opener is still on screen after
// the dialog; without it, whether `context` still exists and is visible.
// The title is stored through the services of `source`.
QCoro::Task<bool> showMeetingRenameDialog(QWidget* context, std::shared_ptr<const RenameMeetingSource> source,
                                          QString currentTitle, QString meetingId,
                                          std::function<bool()> openerShown = {});

} // namespace cf
