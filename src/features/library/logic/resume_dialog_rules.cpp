/*
 * Pure rules behind the recovery dialog: each caller's keys and tags, the dialog's texts and
 * buttons from a meeting's resume count, the choice a closed dialog stands for, and whether
 * another meeting must be ended before a resume. None of them touches the core or the screen.
 */
#include "features/library/logic/resume_dialog_rules.h"

#include "core/meetings/meeting_card_rules.h"

namespace cf {

ResumeDialogVariant resumeDialogVariant(ResumeDialogCaller caller)
{
    // Only the home banner differs, with its own keys and log tag and a list reload after an
    // archive; every other caller falls through to the meetings defaults.
    switch (caller) {
    case ResumeDialogCaller::homeBanner:
        return {QStringLiteral("home-recovery-resume"), QStringLiteral("home-recovery-abort"), QStringLiteral("home"),
                QStringLiteral("recovery cleanupOtherOrphans failed"), true};
    case ResumeDialogCaller::meetingsPage:
        break;
    }
    return {QStringLiteral("meetings-resume-confirm"), QStringLiteral("meetings-resume-abort"),
            QStringLiteral("meetings"), QStringLiteral("resume cleanupOtherOrphans failed"), false};
}

ResumeDialogForm resumeDialogForm(const Meeting& meeting, const ResumeDialogVariant& variant)
{
    ResumeDialogForm form;
    // A meeting never resumed (resumeCount 0) is offered both resume and archive. One resumed once
    // or more is offered archive only, on the confirm button, with no secondary label.
    form.firstTime = meeting.resumeCount < 1;
    form.title = QStringLiteral("检测到未结束的会议");
    const QString title = meetingDisplayTitle(meeting);
    if (form.firstTime) {
        form.message = QStringLiteral("会议「%1」上次异常退出，是否恢复续采？").arg(title);
        form.confirmLabel = QStringLiteral("恢复");
        form.confirmKey = variant.resumeKey;
        form.secondaryLabel = QStringLiteral("归档");
        form.secondaryKey = variant.archiveKey;
        return form;
    }
    // One arg call: a title holding "%1" must not take the count's place.
    form.message = QStringLiteral("会议「%1」已恢复过 %2 次仍异常，建议归档。再次恢复可能仍会异常。")
                       .arg(title, QString::number(meeting.resumeCount));
    form.confirmLabel = QStringLiteral("归档");
    form.confirmKey = variant.archiveKey;
    return form;
}

ResumeChoice resumeChoiceOf(const ResumeDialogForm& form, std::optional<bool> outcome)
{
    if (!outcome)
        return ResumeChoice::none;
    // Only a first-time form with a secondary button maps false to archive. On an archive-only
    // form, true archives and false, like none, does nothing.
    if (form.firstTime && form.secondaryLabel)
        return *outcome ? ResumeChoice::resume : ResumeChoice::archive;
    return *outcome ? ResumeChoice::archive : ResumeChoice::none;
}

bool resumeMustEndCurrentFirst(const Meeting& meeting, const std::optional<QString>& currentRecordingId)
{
    // Example: current "a" and meeting "b" give true; current "b", or an empty or absent id, gives
    // false.
    return currentRecordingId && !currentRecordingId->isEmpty() && *currentRecordingId != meeting.id;
}

QString endCurrentBeforeResumeMessage(const Meeting& meeting)
{
    return QStringLiteral("当前有会议正在进行。恢复会议「%1」前需要先结束当前会议，当前会议的录音和转写会保留。是否结束当前会议并恢复？")
        .arg(meetingDisplayTitle(meeting));
}

} // namespace cf
