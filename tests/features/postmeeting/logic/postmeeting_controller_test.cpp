/*
 * Tests the view-state logic of PostMeetingController on its own, with no page or port. Each table
 * row reaches a starting state through the controller's own operations, applies one operation, and
 * compares the whole resulting state. It also checks that stateChanged fires once exactly when the
 * state changes. A separate test covers the text form, equality and hashing of
 * PostMeetingViewState.
 */
#include "features/postmeeting/logic/postmeeting_controller.h"

#include <functional>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

namespace cf {
namespace {

const QString kStored = QStringLiteral("# 纪要");
const QString kEdited = QStringLiteral("# 纪要（改）");

// The before state is reached with reach(), the operation runs once, and after is compared field
// by field.
struct OperationCase {
    const char* name;
    PostMeetingViewState before;
    std::function<void(PostMeetingController&)> operation;
    PostMeetingViewState after;
};

// Prints only the row name, so failure messages name the case instead of dumping the
// std::function.
void PrintTo(const OperationCase& row, std::ostream* out)
{
    *out << row.name;
}

class PostMeetingControllerOperation : public testing::TestWithParam<OperationCase> {};

// Brings a fresh controller to `state` through its own operations.
void reach(PostMeetingController& controller, const PostMeetingViewState& state)
{
    // load sets both content and savedContent and marks the state loaded and clean.
    if (state.savedContent)
        controller.load(*state.savedContent);
    // An edit is needed when the target is dirty or its text differs from the saved text. For
    // kDirty that means load(kStored) followed by edit(kEdited).
    if (state.dirty || state.content != state.savedContent.value_or(QString()))
        controller.edit(state.content);
    // Clears the dirty flag and keeps savedContent. For {true, X, false, Y} the steps are load(Y),
    // edit(X), markSaved().
    if (!state.dirty)
        controller.markSaved();
    // ASSERT stops the case before the operation if the starting state cannot be reached this way.
    ASSERT_EQ(controller.state(), state) << toString(controller.state()).toStdString();
}

TEST_P(PostMeetingControllerOperation, ReplacesTheWholeState)
{
    const OperationCase& row = GetParam();
    PostMeetingController controller;
    reach(controller, row.before);
    int notified = 0;
    // Connected after reach, so only notifications from the operation under test are counted.
    QObject::connect(&controller, &PostMeetingController::stateChanged, [&] { ++notified; });
    row.operation(controller);
    EXPECT_EQ(controller.state(), row.after) << toString(controller.state()).toStdString();
    // A row whose after equals its before, such as reloading identical text behind an unedited
    // editor, must emit nothing.
    EXPECT_EQ(notified, row.after == row.before ? 0 : 1);
}

// Fields in order: loaded, content, dirty, savedContent, the same order toString prints them.
const PostMeetingViewState kLoaded{true, kStored, false, kStored};
const PostMeetingViewState kDirty{true, kEdited, true, kStored};

// An edit marks the state dirty even when the text matches the saved text. loadBehindEdits only
// does so when the new saved text differs from the editor's text. Row names also serve as the
// generated test names.
INSTANTIATE_TEST_SUITE_P(
    Table, PostMeetingControllerOperation,
    testing::Values(
        OperationCase{"LoadFromInitial", {}, [](auto& c) { c.load(kStored); }, kLoaded},
        OperationCase{"LoadDropsEdits", kDirty, [](auto& c) { c.load(QStringLiteral("新")); },
                      {true, QStringLiteral("新"), false, QStringLiteral("新")}},
        OperationCase{"EditMarksDirty", kLoaded, [](auto& c) { c.edit(kEdited); }, kDirty},
        OperationCase{"EditWithTheSameTextIsStillDirty", kLoaded, [](auto& c) { c.edit(kStored); },
                      {true, kStored, true, kStored}},
        OperationCase{"MarkSavedWithText", kDirty, [](auto& c) { c.markSaved(kEdited); },
                      {true, kEdited, false, kEdited}},
        OperationCase{"MarkSavedKeepsSavedContent", kDirty, [](auto& c) { c.markSaved(); },
                      {true, kEdited, false, kStored}},
        OperationCase{"ResetGoesBackToSaved", kDirty, [](auto& c) { c.reset(); }, kLoaded},
        OperationCase{"ResetWithoutSavedContentEmpties", {false, kEdited, true, std::nullopt},
                      [](auto& c) { c.reset(); }, {false, QString(), false, std::nullopt}},
        OperationCase{"ClearGoesBackToInitial", kDirty, [](auto& c) { c.clear(); }, PostMeetingViewState::initial()},
        OperationCase{"LoadBehindEditsKeepsTheEditorsText", kDirty,
                      [](auto& c) { c.loadBehindEdits(QStringLiteral("新纪要")); },
                      {true, kEdited, true, QStringLiteral("新纪要")}},
        OperationCase{"LoadBehindAnUneditedEditorMarksTheDifference", kLoaded,
                      [](auto& c) { c.loadBehindEdits(QStringLiteral("新纪要")); },
                      {true, kStored, true, QStringLiteral("新纪要")}},
        OperationCase{"LoadBehindAnUneditedEditorWithTheSameText", kLoaded,
                      [](auto& c) { c.loadBehindEdits(kStored); }, kLoaded}),
    [](const testing::TestParamInfo<OperationCase>& row) { return row.param.name; });

TEST(PostMeetingViewState, TextFormAndEquality)
{
    // Empty content prints as nothing after "content: ", and a missing savedContent prints as
    // null.
    EXPECT_EQ(toString(PostMeetingViewState::initial()),
              QStringLiteral("PostMeetingPageViewState(loaded: false, content: , dirty: false, savedContent: null)"));
    EXPECT_EQ(toString(kDirty),
              QStringLiteral("PostMeetingPageViewState(loaded: true, content: # 纪要（改）, dirty: true, savedContent: # 纪要)"));
    EXPECT_EQ(kLoaded.withContent(kEdited).withDirty(true), kDirty);
    // A missing savedContent alone is enough to make two states unequal.
    EXPECT_NE(kLoaded.withSavedContent(std::nullopt), kLoaded);
    EXPECT_EQ(qHash(kLoaded), qHash(PostMeetingViewState{true, kStored, false, kStored}));
}

} // namespace
} // namespace cf
