#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "features/postmeeting/logic/note_format.h"

namespace cf {

// A confirmation with a second way on: confirm, secondary, and the
// dialog's own cancel button. The keys are the buttons' object names.
struct PostMeetingConfirmRequest {
    QString title;
    QString message;
    QString confirmLabel;
    QString secondaryLabel;
    QString confirmKey;
    QString secondaryKey;
    QString cancelKey;
};

// What the post-meeting page's logic needs of the screen that shows it. The
// view implements it; tests use a fake. Every call runs on the UI thread.
class PostMeetingPageHost {
public:
    virtual ~PostMeetingPageHost() = default;

    // Whether the page is still the one on screen; the logic applies a
    // result only while it is.
    virtual bool isShown() const = 0;
    // The window's width in pixels; the side panel opens by itself only on
    // a wide window.
    virtual int windowWidth() const = 0;

    // Snack bars on the page.
    virtual void showSuccess(const QString& message) = 0;
    virtual void showError(const QString& message) = 0;
    virtual void showInfo(const QString& message) = 0;

    // true for confirm, false for the secondary button, none for cancel or
    // a dismissed dialog.
    virtual QCoro::Task<std::optional<bool>> confirm(PostMeetingConfirmRequest request) = 0;

    // The export format menu under the export button; none when dismissed
    // or when the button is gone.
    virtual QCoro::Task<std::optional<NoteFormat>> chooseFormat() = 0;

    // The native save-file dialog with one allowed extension ("md", "pdf",
    // "docx"); the chosen path, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName,
                                                               QString extension) = 0;

    // Opens the share dialog with the link and its password; not awaited.
    // Its copy buttons go through PostMeetingPageController::copyShareValue.
    virtual void showShareDialog(const QString& url, const QString& password) = 0;

    // Writes plain text to the system clipboard; false when that failed.
    virtual bool setClipboardText(const QString& text) = 0;

    // Replaces the page with `location` ("/meetings", "/pre-meeting").
    virtual void go(const QString& location) = 0;

protected:
    PostMeetingPageHost() = default;
    PostMeetingPageHost(const PostMeetingPageHost&) = default;
    PostMeetingPageHost& operator=(const PostMeetingPageHost&) = default;
};

} // namespace cf
