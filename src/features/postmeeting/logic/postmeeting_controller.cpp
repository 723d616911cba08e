/*
 * Keeps the post-meeting page's note as an immutable state value. Each with* copy changes one
 * field, and every controller method builds the next state from the current one and publishes it
 * through setState. load and loadBehindEdits take text from storage, edit marks the text dirty,
 * markSaved and reset return to a clean state, and clear goes back to the shared initial value.
 * The controller is registered for per-account reset.
 */
#include "features/postmeeting/logic/postmeeting_controller.h"

#include <utility>

#include <QHash>

#include "core/providers/per_account_providers.h"

namespace cf {

PostMeetingViewState PostMeetingViewState::withLoaded(bool value) const
{
    PostMeetingViewState next = *this;
    next.loaded = value;
    return next;
}

PostMeetingViewState PostMeetingViewState::withContent(QString value) const
{
    PostMeetingViewState next = *this;
    next.content = std::move(value);
    return next;
}

PostMeetingViewState PostMeetingViewState::withDirty(bool value) const
{
    PostMeetingViewState next = *this;
    next.dirty = value;
    return next;
}

PostMeetingViewState PostMeetingViewState::withSavedContent(std::optional<QString> value) const
{
    PostMeetingViewState next = *this;
    next.savedContent = std::move(value);
    return next;
}

const PostMeetingViewState& PostMeetingViewState::initial()
{
    static const PostMeetingViewState value;
    return value;
}

QString toString(const PostMeetingViewState& state)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("PostMeetingPageViewState(loaded: %1, content: %2, dirty: %3, savedContent: %4)")
        .arg(flag(state.loaded), state.content, flag(state.dirty),
             state.savedContent.value_or(QStringLiteral("null")));
}

size_t qHash(const PostMeetingViewState& state, size_t seed)
{
    // has_value is hashed apart from the text, so the hash sees the difference between a null
    // savedContent and an empty one, which operator== also tells apart.
    return qHashMulti(seed, state.loaded, state.content, state.dirty, state.savedContent.has_value(),
                      state.savedContent.value_or(QString()));
}

PostMeetingController::PostMeetingController()
    : StateController(PostMeetingViewState::initial())
{
}

PostMeetingController::~PostMeetingController() = default;

void PostMeetingController::load(const QString& content)
{
    // A fresh load: the shown text and the text to go back to are the same, and nothing is dirty.
    setState(PostMeetingViewState{true, content, false, content});
}

void PostMeetingController::loadBehindEdits(const QString& content)
{
    const PostMeetingViewState& current = state();
    // Example: shown "a", not dirty, reload "b": content stays "a", dirty becomes true and
    // savedContent becomes "b". Reloading "a" instead leaves dirty false.
    setState(PostMeetingViewState{true, current.content, current.dirty || current.content != content, content});
}

void PostMeetingController::edit(const QString& content)
{
    setState(state().withContent(content).withDirty(true));
}

void PostMeetingController::markSaved(std::optional<QString> savedContent)
{
    PostMeetingViewState next = state().withDirty(false);
    // Without an argument the saved text stays as it was, and only dirty clears.
    if (savedContent)
        next.savedContent = std::move(savedContent);
    setState(std::move(next));
}

void PostMeetingController::reset()
{
    const PostMeetingViewState& current = state();
    // With no saved text, reset empties the shown content.
    setState(current.withContent(current.savedContent.value_or(QString())).withDirty(false));
}

void PostMeetingController::clear()
{
    setState(PostMeetingViewState::initial());
}

const ControllerProvider<PostMeetingController> postMeetingControllerProvider(
    "postMeetingControllerProvider", [](Ref) { return std::make_shared<PostMeetingController>(); });

namespace {
const PerAccountRegistration postMeetingControllerReset(PerAccountRank::postMeetingController,
                                                        postMeetingControllerProvider);
} // namespace

} // namespace cf
