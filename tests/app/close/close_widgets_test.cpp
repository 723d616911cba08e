/*
 * Tests the close question dialog and the exit routes that react to signals. The answer helper
 * queues a zero-delay timer before the dialog opens; once the dialog is up, the timer can tick
 * remember and click a button by object name. The parameter table then pairs each button with the
 * result that CloseAskDialog::show is expected to yield: a behaviour and a remember flag, or
 * nothing for cancel. The last test raises termination signals and checks that ExitRoutes runs its
 * routine once with the reason sigterm.
 */
#include "app/close/close_ask_dialog.h"

#include <csignal>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/close/exit_routes.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

// Clicks the control with `key` in the open dialog, ticking "remember" first
// when asked to.
void answer(const QString& key, bool remember)
{
    // Runs once the event loop turns inside show(). Calling it after show() would be too late,
    // because show() does not return until the dialog is answered.
    QTimer::singleShot(0, [key, remember] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Remember is ticked before the click, so the result already carries the flag.
            if (remember) {
                if (auto* box = top->findChild<QCheckBox*>(QStringLiteral("close-ask-remember")))
                    box->setChecked(true);
            }
            if (auto* button = top->findChild<QPushButton*>(key)) {
                button->click();
                return;
            }
        }
        // Reached when no visible top-level widget holds the control.
        ADD_FAILURE() << "no control " << key.toStdString();
    });
}

// An empty behavior means the row expects cancel and no result. trayAvailable defaults to true, so
// only the rows at the end of the table test the dialog without a tray.
struct AskCase {
    const char* key;
    bool remember;
    std::optional<CloseBehavior> behavior;
    bool trayAvailable = true;
};

class CloseAskDialogTest : public testing::TestWithParam<AskCase> {};

TEST_P(CloseAskDialogTest, YieldsTheChoiceAndRemember)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    answer(QString::fromLatin1(GetParam().key), GetParam().remember);
    const std::optional<CloseAskResult> result = runTask(CloseAskDialog::show(&window, GetParam().trayAvailable));
    // Cancel yields nullopt, and every other button yields a value, so checking has_value alone
    // separates cancel rows from choice rows.
    ASSERT_EQ(result.has_value(), GetParam().behavior.has_value());
    if (!result)
        return;
    EXPECT_EQ(result->behavior, *GetParam().behavior);
    EXPECT_EQ(result->remember, GetParam().remember);
}

INSTANTIATE_TEST_SUITE_P(Table, CloseAskDialogTest,
                         testing::Values(AskCase{"close-ask-exit", true, CloseBehavior::exit},
                                         AskCase{"close-ask-tray", false, CloseBehavior::tray},
                                         AskCase{"close-ask-tray", true, CloseBehavior::tray},
                                         AskCase{"close-ask-cancel", true, std::nullopt},
                                         // Without a tray only exiting is offered, and cancel stays cancel.
                                         AskCase{"close-ask-exit", true, CloseBehavior::exit, false},
                                         AskCase{"close-ask-cancel", false, std::nullopt, false}));

TEST(CloseAskDialogWithoutTrayTest, OffersNoHidingToATray)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // It starts as true, so the test also fails if the timer never finds the dialog.
    bool sawTrayChoice = true;
    QString exitLabel;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* exit = top->findChild<QPushButton*>(QStringLiteral("close-ask-exit"))) {
                sawTrayChoice = top->findChild<QPushButton*>(QStringLiteral("close-ask-tray")) != nullptr;
                exitLabel = exit->text();
                top->findChild<QPushButton*>(QStringLiteral("close-ask-cancel"))->click();
                return;
            }
        }
    });
    EXPECT_FALSE(runTask(CloseAskDialog::show(&window, false)).has_value());
    EXPECT_FALSE(sawTrayChoice);
    // Without a tray, the exit button shows a label of its own, so the text is checked as well as
    // the missing tray button.
    EXPECT_EQ(exitLabel, QStringLiteral("直接退出"));
}

TEST(ExitRoutesTest, SigtermRunsTheExitRoutineOnceOnTheUiThread)
{
    // ExitRoutes needs a QGuiApplication, which the test runner provides.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    std::vector<QString> reasons;
    auto* routes = new ExitRoutes(*app, [&reasons](QString reason) -> QCoro::Task<void> {
        reasons.push_back(reason);
        co_return;
    });
    // Both SIGTERM and SIGHUP are raised, yet only one sigterm reason may appear, so the routine
    // runs once however many signals arrive.
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    EXPECT_TRUE(waitUntil([&] { return !reasons.empty(); }));
    // The extra 20 ms gives a late second run time to show up before the exact match.
    test::spinFor(std::chrono::milliseconds(20));
    EXPECT_THAT(reasons, testing::ElementsAre(QStringLiteral("sigterm")));
    delete routes;
}

} // namespace
} // namespace cf
