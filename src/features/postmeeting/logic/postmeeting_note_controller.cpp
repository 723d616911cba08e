/*
 * Holds a meeting note's editing state as immutable PostMeetingNoteState values. The with* helpers
 * copy the state and change one field, and each controller method derives the next state and hands
 * it to setState. Loading sets the stored text, edits set dirty, markSaved and reset return to a
 * clean state, and clear restores the shared initial state. A registration ties the controller to
 * per-account reset.
 */
#include "features/postmeeting/logic/postmeeting_note_controller.h"

#include <utility>

#include <QHash>

#include "core/providers/per_account_providers.h"

namespace cf {

PostMeetingNoteState PostMeetingNoteState::withLoaded(bool value) const
{
    PostMeetingNoteState next = *this;
    next.loaded = value;
    return next;
}

PostMeetingNoteState PostMeetingNoteState::withContent(QString value) const
{
    PostMeetingNoteState next = *this;
    next.content = std::move(value);
    return next;
}

PostMeetingNoteState PostMeetingNoteState::withDirty(bool value) const
{
    PostMeetingNoteState next = *this;
    next.dirty = value;
    return next;
}

PostMeetingNoteState PostMeetingNoteState::withSavedContent(std::optional<QString> value) const
{
    PostMeetingNoteState next = *this;
    next.savedContent = std::move(value);
    return next;
}

const PostMeetingNoteState& PostMeetingNoteState::initial()
{
    static const PostMeetingNoteState value;
    return value;
}

QString toString(const PostMeetingNoteState& state)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("PostMeetingViewState(loaded: %1, content: %2, dirty: %3, savedContent: %4)")
        .arg(flag(state.loaded), state.content, flag(state.dirty),
             state.savedContent.value_or(QStringLiteral("null")));
}

size_t qHash(const PostMeetingNoteState& state, size_t seed)
{
    // Hashing has_value as well as the text keeps a null savedContent and an empty one distinct,
    // as operator== does.
    return qHashMulti(seed, state.loaded, state.content, state.dirty, state.savedContent.has_value(),
                      state.savedContent.value_or(QString()));
}

PostMeetingNoteController::PostMeetingNoteController()
    : StateController(PostMeetingNoteState::initial())
{
}

PostMeetingNoteController::~PostMeetingNoteController() = default;

void PostMeetingNoteController::load(const QString& content)
{
    // Loaded, with the shown text equal to the text to return to, and clean.
    setState(PostMeetingNoteState{true, content, false, content});
}

void PostMeetingNoteController::loadBehindEdits(const QString& content)
{
    const PostMeetingNoteState& current = state();
    // Example: shown "x" clean, reload "y": content stays "x", dirty turns true and savedContent
    // is "y". Reloading "x" keeps dirty false.
    setState(PostMeetingNoteState{true, current.content, current.dirty || current.content != content, content});
}

void PostMeetingNoteController::edit(const QString& content)
{
    setState(state().withContent(content).withDirty(true));
}

void PostMeetingNoteController::markSaved(std::optional<QString> savedContent)
{
    PostMeetingNoteState next = state().withDirty(false);
    // Called with no argument, only dirty clears and savedContent is kept.
    if (savedContent)
        next.savedContent = std::move(savedContent);
    setState(std::move(next));
}

void PostMeetingNoteController::reset()
{
    const PostMeetingNoteState& current = state();
    // When nothing was ever saved, reset leaves the content empty.
    setState(current.withContent(current.savedContent.value_or(QString())).withDirty(false));
}

void PostMeetingNoteController::clear()
{
    setState(PostMeetingNoteState::initial());
}

const ControllerProvider<PostMeetingNoteController> postMeetingNoteControllerProvider(
    "postMeetingNoteControllerProvider", [](Ref) { return std::make_shared<PostMeetingNoteController>(); });

namespace {
const PerAccountRegistration postMeetingNoteControllerReset(PerAccountRank::postMeetingController,
                                                        postMeetingNoteControllerProvider);
} // namespace

} // namespace cf
