#pragma once

#include <optional>

#include <QString>

#include "platform/state/providers.h"
#include "platform/state/state_controller.h"

namespace cf {

// The note of the post-meeting page.
struct PostMeetingViewState {
    // A note text has been loaded for the page.
    bool loaded = false;
    // The note Markdown shown, or being edited.
    QString content;
    // content holds edits not yet saved.
    bool dirty = false;
    // The text last loaded or saved.
    std::optional<QString> savedContent;

    bool operator==(const PostMeetingViewState&) const = default;

    PostMeetingViewState withLoaded(bool value) const;
    PostMeetingViewState withContent(QString value) const;
    PostMeetingViewState withDirty(bool value) const;
    PostMeetingViewState withSavedContent(std::optional<QString> value) const;

    static const PostMeetingViewState& initial();
};

// "PostMeetingViewState(loaded: false, content: , dirty: false, savedContent: null)".
QString toString(const PostMeetingViewState& state);
size_t qHash(const PostMeetingViewState& state, size_t seed = 0);

// Holds the page's note; does no I/O. Kept per account, not disposed with the
// page: the page clears it on entry.
class PostMeetingController final : public StateController<PostMeetingViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingController)

public:
    PostMeetingController();
    ~PostMeetingController() override;

    void load(const QString& content);
    // A reload while the user edits: the stored text becomes the one to go
    // back to, but the text under the editor and its edits stay.
    void loadBehindEdits(const QString& content);
    // dirty even when the text equals the saved one.
    void edit(const QString& content);
    void markSaved(std::optional<QString> savedContent = std::nullopt);
    void reset();
    void clear();
};

extern const ControllerProvider<PostMeetingController> postMeetingControllerProvider;

} // namespace cf
