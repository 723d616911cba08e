#pragma once

#include <optional>

#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// Who opens the recovery dialog of an interrupted recording.
enum class ResumeDialogCaller { meetingsPage, homeBanner };

// What differs between the callers.
struct ResumeDialogVariant {
    QString resumeKey;
    QString archiveKey;
    QString logTag;
    QString resumeCleanupFailureText;
    bool reloadListAfterArchive = false;

    friend bool operator==(const ResumeDialogVariant&, const ResumeDialogVariant&) = default;
};

ResumeDialogVariant resumeDialogVariant(ResumeDialogCaller caller);

// The dialog's texts and buttons. The first time a meeting is interrupted
// it offers resume and archive; after a resume it offers archive only.
struct ResumeDialogForm {
    bool firstTime = true;
    QString title;
    QString message;
    QString confirmLabel;
    QString confirmKey;
    std::optional<QString> secondaryLabel;
    QString secondaryKey;

    friend bool operator==(const ResumeDialogForm&, const ResumeDialogForm&) = default;
};

ResumeDialogForm resumeDialogForm(const Meeting& meeting, const ResumeDialogVariant& variant);

enum class ResumeChoice { none, resume, archive };

// The choice a closed dialog stands for. `outcome`: true for confirm,
// false for the secondary button, none for cancel or a dismissal (the
// confirmation dialog's outcome); a form without a secondary button
// answers cancel with false.
ResumeChoice resumeChoiceOf(const ResumeDialogForm& form, std::optional<bool> outcome);

// Resuming an orphan has the core close every other unfinished meeting,
// the one recording now included: with another meeting current the user
// is asked first and that meeting is ended before.
bool resumeMustEndCurrentFirst(const Meeting& meeting, const std::optional<QString>& currentRecordingId);

QString endCurrentBeforeResumeMessage(const Meeting& meeting);

} // namespace cf
