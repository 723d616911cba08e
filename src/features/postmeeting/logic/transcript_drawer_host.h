#pragma once

#include <optional>

#include <QString>

namespace cf {

// What a transcript drawer's logic needs of the screen that shows it: its
// notices. The drawer implements it; tests use a fake. UI thread only.
class TranscriptDrawerHost {
public:
    virtual ~TranscriptDrawerHost() = default;

    virtual void showError(const QString& message) = 0;
    virtual void showSuccess(const QString& message) = 0;
    // The notice of a finished replace-all: `message`, the action "撤销"
    // (TranscriptDrawerController::undo) and, when `hotword` is given,
    // "加入热词" (TranscriptDrawerController::addHotword with it).
    virtual void showReplaced(const QString& message, const std::optional<QString>& hotword) = 0;
    // Takes the replace-all's notice away while it is still the one shown.
    virtual void dismissReplaced() = 0;
    // Takes whatever notice is shown away.
    virtual void dismissNotice() = 0;

protected:
    TranscriptDrawerHost() = default;
    TranscriptDrawerHost(const TranscriptDrawerHost&) = default;
    TranscriptDrawerHost& operator=(const TranscriptDrawerHost&) = default;
};

} // namespace cf
