/*
 * Tests closing the application window. decideClose picks an outcome from readiness, recording
 * state, the stored close behaviour and the available ways to hide the window. CloseGatekeeper
 * then carries out that outcome through injected callbacks and dialogs. The fixture's callbacks
 * read fixture fields and record every action, write and dialog request, and confirm dialogs are
 * answered from a queue. Each test calls handleClose or handleForcedUpdateExit, runs the coroutine
 * to completion and checks the actions taken, the dialog keys, labels and messages shown, and that
 * busy is cleared afterwards, even when a callback throws.
 */
#include "core/close/close_gatekeeper.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;

// One row holds readiness, recording, the stored text (nullopt when nothing is stored) and the
// expected decision. ways gives tray availability and then whether minimising is possible; rows
// leaving it as {} take the struct's defaults.
struct DecisionCase {
    bool ready;
    bool recording;
    std::optional<QString> stored;
    CloseDecision expected;
    WindowHideWays ways = {};
};

class CloseDecisionTest : public testing::TestWithParam<DecisionCase> {};

TEST_P(CloseDecisionTest, FollowsReadinessRecordingAndTheStoredBehaviour)
{
    const DecisionCase& row = GetParam();
    // closeBehaviorFromStored turns the stored text into a behaviour before decideClose sees it.
    EXPECT_EQ(decideClose(row.ready, row.recording, closeBehaviorFromStored(row.stored), row.ways), row.expected);
}

// Not ready always exits directly, and ready while recording always protects the recording
// whatever is stored. Otherwise "exit" exits, "tray" hides, and missing or unrecognised text asks.
// "EXIT" asks, so the match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseDecisionTest,
    testing::Values(DecisionCase{false, false, QStringLiteral("tray"), CloseDecision::exitDirect},
                    DecisionCase{false, true, QStringLiteral("ask"), CloseDecision::exitDirect},
                    DecisionCase{true, true, QStringLiteral("exit"), CloseDecision::protectRecording},
                    DecisionCase{true, true, QStringLiteral("tray"), CloseDecision::protectRecording},
                    DecisionCase{true, true, std::nullopt, CloseDecision::protectRecording},
                    DecisionCase{true, false, QStringLiteral("exit"), CloseDecision::exitDirect},
                    DecisionCase{true, false, QStringLiteral("tray"), CloseDecision::hideToTray},
                    DecisionCase{true, false, QStringLiteral("ask"), CloseDecision::askUser},
                    DecisionCase{true, false, std::nullopt, CloseDecision::askUser},
                    DecisionCase{true, false, QStringLiteral("EXIT"), CloseDecision::askUser},
                    // Without a tray a remembered tray still keeps the
                    // application (the hiding minimises the window)...
                    DecisionCase{true, false, QStringLiteral("tray"), CloseDecision::hideToTray, {false, true}},
                    // ...and with no window manager either it quits...
                    DecisionCase{true, false, QStringLiteral("tray"), CloseDecision::exitDirect, {false, false}},
                    // ...while a recording is still protected and ask still asks.
                    DecisionCase{true, true, QStringLiteral("tray"), CloseDecision::protectRecording, {false, false}},
                    DecisionCase{true, false, std::nullopt, CloseDecision::askUser, {false, false}}));

// A gatekeeper over fakes that record what it did.
class GatekeeperFixture : public testing::Test {
protected:
    // Each call builds a new gatekeeper on callbacks that capture this, so the fixture must
    // outlive it, and fields changed between closes are seen by later ones.
    CloseGatekeeper make()
    {
        CloseGatekeeper::Callbacks callbacks;
        // A copy, not the member, in co_return: see src/platform/async/README.md.
        callbacks.readConfig = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> copy = stored;
            co_return copy;
        };
        // Records every stored write in order and updates stored so later reads see it.
        callbacks.writeConfig = [this](QString text) -> QCoro::Task<void> {
            stored = text;
            written.push_back(text);
            co_return;
        };
        callbacks.isReady = [this] { return ready; };
        callbacks.isRecording = [this] { return recording; };
        callbacks.linesWaiting = [this] { return linesWaiting; };
        callbacks.exitApp = [this]() -> QCoro::Task<void> {
            actions.push_back(QStringLiteral("exit"));
            co_return;
        };
        // Recorded as hide-recording when hiding during a recording, otherwise as hide.
        callbacks.hideToTray = [this](bool whileRecording) -> QCoro::Task<void> {
            actions.push_back(whileRecording ? QStringLiteral("hide-recording") : QStringLiteral("hide"));
            co_return;
        };
        callbacks.trayAvailable = [this] { return trayAvailable; };
        callbacks.canMinimise = [this] { return canMinimise; };
        CloseGatekeeper::Dialogs dialogs;
        // Returning nullptr when hasContext is false leaves the gatekeeper no window for its
        // dialogs.
        dialogs.context = [this]() -> QWidget* { return hasContext ? window() : nullptr; };
        // Counts how often the ask dialog is shown, records whether the tray was offered and
        // answers with askAnswer, where nullopt means the dialog was dismissed.
        dialogs.ask = [this](QWidget*, bool offeredTray) -> QCoro::Task<std::optional<CloseAskResult>> {
            ++askShown;
            askOfferedTray = offeredTray;
            co_return askAnswer;
        };
        // Records each request's key, labels and message; a request without its own cancel label
        // is recorded under the default label.
        dialogs.confirm = [this](QWidget*, CloseConfirmRequest request) -> QCoro::Task<std::optional<bool>> {
            confirmKeys.push_back(request.confirmKey);
            confirmLabels.push_back(request.confirmLabel);
            confirmMessages.push_back(request.message);
            cancelLabels.push_back(request.cancelLabel.value_or(QStringLiteral("取消")));
            // Answers are consumed front first, one per confirm dialog; once the queue is empty,
            // every dialog answers nullopt as if dismissed.
            const std::optional<bool> answer = confirmAnswers.empty() ? std::nullopt : confirmAnswers.front();
            if (!confirmAnswers.empty())
                confirmAnswers.erase(confirmAnswers.begin());
            co_return answer;
        };
        return CloseGatekeeper(callbacks, dialogs);
    }

    // The gatekeeper only hands the window on to the dialogs, so any
    // non-null address stands for it and no widget is needed.
    QWidget* window() { return reinterpret_cast<QWidget*>(&windowStandIn); }

    char windowStandIn = 0;
    bool ready = true;
    bool recording = false;
    bool linesWaiting = false;
    bool hasContext = true;
    bool trayAvailable = true;
    bool canMinimise = true;
    std::optional<QString> stored;
    std::vector<QString> written;
    std::vector<QString> actions;
    int askShown = 0;
    bool askOfferedTray = false;
    std::optional<CloseAskResult> askAnswer;
    // In the protect dialog, true hides, false goes on to the exit question and nullopt cancels;
    // in an exit question, true exits.
    std::vector<std::optional<bool>> confirmAnswers;
    std::vector<QString> confirmKeys;
    std::vector<QString> confirmLabels;
    std::vector<QString> confirmMessages;
    std::vector<QString> cancelLabels;
};

TEST_F(GatekeeperFixture, NotReadyExitsAtOnceWithoutDialogs)
{
    ready = false;
    // Recording is set too, showing that not being ready overrides the recording's protection.
    recording = true;
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleClose());
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("exit")));
    EXPECT_EQ(askShown, 0);
    EXPECT_TRUE(confirmKeys.empty());
    EXPECT_FALSE(gatekeeper.busy());
}

// A window hidden with no tray icon could never be brought back: without
// a tray the remembered choice minimises it, and without a window manager
// either there is nowhere to keep it, so the close quits.
TEST_F(GatekeeperFixture, RememberedTrayWithoutATrayMinimisesOrQuits)
{
    stored = QStringLiteral("tray");
    trayAvailable = false;
    CloseGatekeeper gatekeeper = make();
    // First close: no tray and no recording, so the remembered tray choice minimises, recorded as
    // hide.
    runTask(gatekeeper.handleClose());
    recording = true;
    confirmAnswers = {true};
    // While recording, the protect dialog is confirmed and the window is hidden as a recording.
    runTask(gatekeeper.handleClose());
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("hide"), QStringLiteral("hide-recording")));
    canMinimise = false;
    recording = false;
    // With no window manager either, the same remembered choice quits.
    runTask(gatekeeper.handleClose());
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("hide"), QStringLiteral("hide-recording"),
                                              QStringLiteral("exit")));
    EXPECT_EQ(askShown, 0);
}

// With neither a tray nor a window manager a running meeting cannot be
// kept out of the way: "最小化" is not offered, only whether to end it.
TEST_F(GatekeeperFixture, WithNowhereToPutTheWindowARecordingOnlyAsksToEndIt)
{
    trayAvailable = false;
    canMinimise = false;
    recording = true;
    // The first close's exit question is dismissed and nothing happens; the second close's is
    // confirmed.
    confirmAnswers = {std::nullopt, true};
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleClose());
    EXPECT_TRUE(actions.empty());
    runTask(gatekeeper.handleClose());
    EXPECT_THAT(confirmKeys, testing::ElementsAre(QStringLiteral("close-protect-exit-confirm"),
                                                  QStringLiteral("close-protect-exit-confirm")));
    EXPECT_THAT(confirmLabels, testing::Each(QStringLiteral("强制退出")));
    for (const QString& message : confirmMessages)
        EXPECT_FALSE(message.contains(QStringLiteral("最小化")) || message.contains(QStringLiteral("托盘")))
            << message.toStdString();
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("exit")));
}

// Without a tray "hiding" only minimises the window, so the dialogs name
// that and never send the user to look for a tray icon.
TEST_F(GatekeeperFixture, WithoutATrayTheDialogsOfferWhatWillHappen)
{
    trayAvailable = false;
    recording = true;
    // The protect dialog is answered false, which leads to the exit question, and that is
    // dismissed; hence two labels.
    confirmAnswers = {false, std::nullopt};
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleClose());
    ASSERT_EQ(confirmLabels.size(), 2U);
    EXPECT_EQ(confirmKeys[0], QStringLiteral("close-protect-hide"));
    EXPECT_EQ(confirmLabels[0], QStringLiteral("最小化"));
    for (const QString& message : confirmMessages)
        EXPECT_FALSE(message.contains(QStringLiteral("隐藏到托盘")) || message.contains(QStringLiteral("从系统托盘恢复")))
            << message.toStdString();
    recording = false;
    // With nothing stored and no recording, the ask dialog is shown without the tray option.
    runTask(gatekeeper.handleClose());
    EXPECT_EQ(askShown, 1);
    EXPECT_FALSE(askOfferedTray);

    trayAvailable = true;
    recording = true;
    // With a tray back, the protect dialog's confirm label names the tray, and dismissing it does
    // nothing.
    confirmAnswers = {std::nullopt};
    runTask(gatekeeper.handleClose());
    EXPECT_EQ(confirmLabels.back(), QStringLiteral("隐藏到托盘"));
    recording = false;
    runTask(gatekeeper.handleClose());
    // The ask dialog now offers the tray; its nullopt answer keeps every close in this test from
    // acting.
    EXPECT_TRUE(askOfferedTray);
    EXPECT_TRUE(actions.empty());
}

TEST_F(GatekeeperFixture, RememberedChoiceIsStoredAndUsedNextTime)
{
    // The user chooses exit and asks for the choice to be remembered.
    askAnswer = CloseAskResult{CloseBehavior::exit, true};
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleClose());
    runTask(gatekeeper.handleClose());
    // Written once: the second close reads it back and exits without asking again.
    EXPECT_THAT(written, testing::ElementsAre(QStringLiteral("exit")));
    EXPECT_EQ(askShown, 1);
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("exit"), QStringLiteral("exit")));
}

TEST_F(GatekeeperFixture, TrayChoiceWithoutRememberStoresNothing)
{
    // Choosing the tray without remembering hides this time only and writes nothing.
    askAnswer = CloseAskResult{CloseBehavior::tray, false};
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleClose());
    EXPECT_TRUE(written.empty());
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("hide")));
}

TEST_F(GatekeeperFixture, CancelledAskOrNoContextLeavesTheWindow)
{
    // On the first close the ask dialog is dismissed; on the second, with no context window, it is
    // not shown at all and nothing happens.
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleClose());
    hasContext = false;
    runTask(gatekeeper.handleClose());
    EXPECT_EQ(askShown, 1);
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(written.empty());
}

TEST_F(GatekeeperFixture, RecordingIsProtectedWhateverIsStored)
{
    recording = true;
    stored = QStringLiteral("exit");
    // Even a stored exit brings up the protect dialog first, and confirming it hides instead of
    // exiting.
    confirmAnswers = {true};
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleClose());
    EXPECT_THAT(confirmKeys, testing::ElementsAre(QStringLiteral("close-protect-hide")));
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("hide-recording")));
}

TEST_F(GatekeeperFixture, ExitAnywayNeedsTheSecondConfirmation)
{
    recording = true;
    // First round: decline hiding, then dismiss the exit question. Second round: decline hiding,
    // then confirm exiting.
    confirmAnswers = {false, std::nullopt};
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleClose());
    EXPECT_TRUE(actions.empty());
    confirmAnswers = {false, true};
    runTask(gatekeeper.handleClose());
    EXPECT_THAT(confirmKeys, testing::ElementsAre(QStringLiteral("close-protect-hide"),
                                                  QStringLiteral("close-protect-exit-confirm"),
                                                  QStringLiteral("close-protect-hide"),
                                                  QStringLiteral("close-protect-exit-confirm")));
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("exit")));
}

// One route to the forced-exit question: the environment, whether it starts from a forced update,
// and the confirm answers given before that question.
struct ForcedExitRoad {
    const char* name;
    bool trayAvailable;
    bool canMinimise;
    bool forcedUpdate;
    // The answers up to the forced exit's question.
    std::vector<std::optional<bool>> before;
};

void PrintTo(const ForcedExitRoad& road, std::ostream* out)
{
    *out << road.name;
}

class LinesWaitingTest : public GatekeeperFixture, public testing::WithParamInterface<ForcedExitRoad> {
protected:
    // Picks the entry point the route starts from.
    QCoro::Task<void> quit(CloseGatekeeper& gatekeeper) const
    {
        return GetParam().forcedUpdate ? gatekeeper.handleForcedUpdateExit() : gatekeeper.handleClose();
    }
};

// Lines the disk has not taken yet live only in this process: every road
// to a forced exit says so and offers to wait; quitting all the same stays
// the user's choice.
TEST_P(LinesWaitingTest, AForcedExitSaysThatLinesAreNotSavedAndOffersToWait)
{
    const ForcedExitRoad& road = GetParam();
    trayAvailable = road.trayAvailable;
    canMinimise = road.canMinimise;
    recording = true;
    linesWaiting = true;
    CloseGatekeeper gatekeeper = make();

    // Both a false and a dismissed answer to the final question must keep the meeting running.
    for (const std::optional<bool> waited : {std::optional<bool>(false), std::optional<bool>()}) {
        confirmAnswers = road.before;
        confirmAnswers.push_back(waited);
        runTask(quit(gatekeeper));
        EXPECT_TRUE(actions.empty()) << "waiting keeps the meeting";
    }
    ASSERT_FALSE(confirmMessages.empty());
    // The last message comes from the forced-exit question: it says lines are unsaved and mentions
    // freeing disk space, and its cancel button becomes the waiting label.
    EXPECT_TRUE(confirmMessages.back().contains(QStringLiteral("尚未保存"))) << confirmMessages.back().toStdString();
    EXPECT_TRUE(confirmMessages.back().contains(QStringLiteral("释放磁盘空间")));
    EXPECT_EQ(cancelLabels.back(), QStringLiteral("等待保存"));
    EXPECT_EQ(confirmLabels.back(), QStringLiteral("强制退出"));

    // Confirming the same question exits.
    confirmAnswers = road.before;
    confirmAnswers.push_back(true);
    runTask(quit(gatekeeper));
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("exit")));

    // Once the lines are stored the question is the usual one again.
    linesWaiting = false;
    confirmAnswers = road.before;
    confirmAnswers.push_back(std::nullopt);
    runTask(quit(gatekeeper));
    EXPECT_FALSE(confirmMessages.back().contains(QStringLiteral("尚未保存")));
    EXPECT_EQ(cancelLabels.back(), QStringLiteral("取消"));
}

// exit_anyway and its no-tray variant decline hiding first. With nowhere to put the window, and
// for a forced update, the forced-exit question comes first.
INSTANTIATE_TEST_SUITE_P(Roads, LinesWaitingTest,
                         testing::Values(ForcedExitRoad{"exit_anyway", true, true, false, {false}},
                                         ForcedExitRoad{"exit_anyway_without_tray", false, true, false, {false}},
                                         ForcedExitRoad{"nowhere_to_put_the_window", false, false, false, {}},
                                         ForcedExitRoad{"forced_update", true, true, true, {}}),
                         [](const testing::TestParamInfo<ForcedExitRoad>& row) { return std::string(row.param.name); });

// Builds its own gatekeeper with only the callbacks this path uses, and an ask dialog that stays
// open for 50 ms.
TEST_F(GatekeeperFixture, SecondRequestWhileTheDialogIsOpenIsDropped)
{
    CloseGatekeeper::Callbacks callbacks;
    int asked = 0;
    CloseGatekeeper::Dialogs dialogs;
    dialogs.context = [this]() -> QWidget* { return window(); };
    dialogs.ask = [&asked](QWidget*, bool) -> QCoro::Task<std::optional<CloseAskResult>> {
        ++asked;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(50);
        // Suspends until the timer fires, so the first close is still inside the dialog when the
        // second arrives.
        co_await qCoro(timer).waitForTimeout();
        co_return std::nullopt;
    };
    callbacks.readConfig = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    callbacks.isReady = [] { return true; };
    callbacks.isRecording = [] { return false; };
    CloseGatekeeper slow(callbacks, dialogs);
    QCoro::Task<void> first = slow.handleClose();
    // busy is already set while the first task waits in its dialog, before anything awaits that
    // task.
    EXPECT_TRUE(slow.busy());
    // The second request finishes at once without showing another dialog.
    runTask(slow.handleClose());
    runTask(std::move(first));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(slow.busy());
}

TEST_F(GatekeeperFixture, ForcedUpdateExitDuringRecordingAsksOnce)
{
    recording = true;
    // nullopt dismisses the single forced-update question and nothing happens; true then exits.
    confirmAnswers = {std::nullopt};
    CloseGatekeeper gatekeeper = make();
    runTask(gatekeeper.handleForcedUpdateExit());
    EXPECT_TRUE(actions.empty());
    confirmAnswers = {true};
    runTask(gatekeeper.handleForcedUpdateExit());
    EXPECT_THAT(confirmKeys, testing::ElementsAre(QStringLiteral("forced-update-exit-confirm"),
                                                  QStringLiteral("forced-update-exit-confirm")));
    EXPECT_THAT(actions, testing::ElementsAre(QStringLiteral("exit")));
}

TEST_F(GatekeeperFixture, FailureClearsTheBusyFlagAndPassesOn)
{
    stored = QStringLiteral("exit");
    CloseGatekeeper::Callbacks callbacks;
    callbacks.readConfig = [this]() -> QCoro::Task<std::optional<QString>> { co_return stored; };
    callbacks.isReady = [] { return true; };
    callbacks.isRecording = [] { return false; };
    // The unreachable co_return makes the lambda a coroutine, so the throw surfaces from the
    // awaited task rather than from the call.
    callbacks.exitApp = []() -> QCoro::Task<void> {
        throw std::runtime_error("boom");
        co_return;
    };
    // No dialogs are given, since with exit stored and no recording none is needed.
    CloseGatekeeper gatekeeper(callbacks, {});
    // The exception passes through handleClose to the caller, and busy is cleared all the same.
    EXPECT_THROW(runTask(gatekeeper.handleClose()), std::runtime_error);
    EXPECT_FALSE(gatekeeper.busy());
}

} // namespace
} // namespace cf
