/*
 * Turns a meeting's status into what the list shows for it: an icon and colour for the status
 * tile, or a text, text colour and tint for the status pill. Whether the meeting is this run's
 * current recording, whether it has a note and its source pick between variants inside a status.
 * Colours are read from the current colour scheme and design tokens on every call, so each result
 * follows the theme in force when it is asked for.
 */
#include "ui/widgets/meeting_status_appearance.h"

#include "ui/theme/app_theme.h"

namespace cf {

MeetingStatusIconAppearance meetingStatusIconAppearance(MeetingStatus status, bool isCurrentRecording,
                                                        const QString& source)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    const AppDesignTokens& tokens = AppDesignTokens::of();
    switch (status) {
    case MeetingStatus::recording:
        // A meeting stored as recording that is not the current recording keeps the error colour
        // but swaps the recording dot for the error-outline icon.
        return {isCurrentRecording ? AppIcon::recordDot : AppIcon::errorOutline, scheme.error};
    case MeetingStatus::planned:
        return {AppIcon::eventNote, tokens.textSecondary};
    case MeetingStatus::importing:
        return {AppIcon::uploadFile, scheme.primary};
    case MeetingStatus::ended:
        // Ended meetings differ only by source: one whose source equals kImportedMeetingSource
        // gets the audio-file icon, any other the document icon.
        return {source == kImportedMeetingSource ? AppIcon::audioFile : AppIcon::documentOutline, scheme.primary};
    case MeetingStatus::archived:
        return {AppIcon::folderOpenOutline, tokens.textSecondary};
    case MeetingStatus::aborted:
        return {AppIcon::warningRounded, tokens.warning};
    case MeetingStatus::paused:
        return {AppIcon::pauseCircleOutline, tokens.warning};
    }
    // Every named status returns inside the switch, so only a status value outside those cases
    // ends up here.
    return {AppIcon::documentOutline, tokens.textSecondary};
}

MeetingStatusBadgeAppearance meetingStatusBadgeAppearance(MeetingStatus status, bool isCurrentRecording, bool hasNote,
                                                          const QString& source)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    const AppDesignTokens& tokens = AppDesignTokens::of();
    switch (status) {
    case MeetingStatus::recording:
        return {isCurrentRecording ? QStringLiteral("录制中") : QStringLiteral("录制中(异常)"), tokens.dangerText,
                scheme.error};
    case MeetingStatus::planned:
        return {QStringLiteral("未开始"), tokens.textSecondary, tokens.textSecondary};
    case MeetingStatus::importing:
        return {QStringLiteral("导入中"), scheme.primary, scheme.primary};
    case MeetingStatus::ended:
        // The note decides an ended meeting's pill: with a note it uses the success colours,
        // without one a different text in the warning colours.
        if (hasNote)
            return {QStringLiteral("已结束"), tokens.successText, tokens.success};
        return {QStringLiteral("待生成纪要"), tokens.warningText, tokens.warning};
    case MeetingStatus::archived:
        return {QStringLiteral("已归档"), tokens.textSecondary, tokens.textSecondary};
    case MeetingStatus::aborted:
        // Aborted splits on source: an imported meeting reads as a failed import in danger
        // colours, anything else as an interruption in warning colours.
        if (source == kImportedMeetingSource)
            return {QStringLiteral("导入失败"), tokens.dangerText, scheme.error};
        return {QStringLiteral("中断"), tokens.warningText, tokens.warning};
    case MeetingStatus::paused:
        return {QStringLiteral("暂停"), tokens.warningText, tokens.warning};
    }
    // An empty text still gets a pill, sized by badgeSize to its padding alone.
    return {QString(), tokens.textSecondary, tokens.textSecondary};
}

} // namespace cf
