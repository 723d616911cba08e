#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/ready_tasks.h"
#include "features/postmeeting/logic/postmeeting_page_host.h"

namespace cf::test {

// The screen as the post-meeting logic sees it: what it was asked to show
// and scripted answers for the dialogs and menus.
class FakePostMeetingPageHost final : public PostMeetingPageHost {
public:
    struct SaveDialog {
        QString title;
        QString suggestedName;
        QString extension;
    };
    struct Share {
        QString url;
        QString password;
    };

    bool isShown() const override { return shown; }
    int windowWidth() const override { return width; }
    void showSuccess(const QString& message) override { successes.push_back(message); }
    void showError(const QString& message) override { errors.push_back(message); }
    void showInfo(const QString& message) override { infos.push_back(message); }

    // The request is recorded before waiting on the gate, so a test sees a pending confirmation.
    // confirmAnswer is read only after the gate opens, so a test may still change it while confirm
    // waits.
    QCoro::Task<std::optional<bool>> confirm(PostMeetingConfirmRequest request) override
    {
        confirmations.push_back(request);
        if (confirmGate)
            co_await GateAwaiter{*confirmGate};
        co_return confirmAnswer;
    }

    // formatMenus counts every opening, including one whose answer is an empty format.
    QCoro::Task<std::optional<NoteFormat>> chooseFormat() override
    {
        ++formatMenus;
        co_return format;
    }

    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName,
                                                       QString extension) override
    {
        saveDialogs.push_back({title, suggestedName, extension});
        // A copy, not the member, in co_return: see src/platform/async/README.md.
        const std::optional<QString> answer = savePath;
        co_return answer;
    }

    void showShareDialog(const QString& url, const QString& password) override { shares.push_back({url, password}); }

    // When clipboardWorks is false, the call returns false and clipboard keeps its earlier text.
    bool setClipboardText(const QString& text) override
    {
        if (!clipboardWorks)
            return false;
        clipboard = text;
        return true;
    }

    void go(const QString& location) override { locations.push_back(location); }

    bool shown = true;
    int width = 1440;
    // Empty by default, so an unscripted confirm returns no answer.
    std::optional<bool> confirmAnswer;
    std::shared_ptr<Gate> confirmGate;
    // Defaults to Markdown, so the format menu picks it unless the test clears or changes this.
    std::optional<NoteFormat> format = NoteFormat::markdown;
    // Empty by default, so chooseSavePath returns no path unless the test sets one.
    std::optional<QString> savePath;
    bool clipboardWorks = true;
    QString clipboard;
    int formatMenus = 0;
    std::vector<QString> successes;
    std::vector<QString> errors;
    std::vector<QString> infos;
    std::vector<PostMeetingConfirmRequest> confirmations;
    std::vector<SaveDialog> saveDialogs;
    std::vector<Share> shares;
    std::vector<QString> locations;
};

} // namespace cf::test
