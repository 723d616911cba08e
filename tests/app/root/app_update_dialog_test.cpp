// The update prompt's texts and the forced dialog's buttons.

#include <gmock/gmock.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "app/root/app_update_dialog.h"
#include "core/update/app_update.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::waitUntil;

// Every decision names version "2.0.0", which the forced body quotes.
AppUpdateDecision decision(AppUpdateKind kind, const QString& notes, const QString& url)
{
    return AppUpdateDecision{kind, QStringLiteral("2.0.0"), notes, url};
}

// Blank notes fall back to a fixed text; other notes are trimmed, and the forced body adds them
// after a blank line below its version sentence.
TEST(AppUpdateTexts, BlankNotesFallBackAndOthersAreTrimmed)
{
    EXPECT_EQ(softUpdateMessage(decision(AppUpdateKind::soft, QStringLiteral("   "), QString())),
              QStringLiteral("新版本包含改进与修复，建议更新后使用。"));
    EXPECT_EQ(softUpdateMessage(decision(AppUpdateKind::soft, QStringLiteral(" 修复 "), QString())),
              QStringLiteral("修复"));
    EXPECT_EQ(forcedUpdateBody(decision(AppUpdateKind::forced, QStringLiteral("\n "), QString())),
              QStringLiteral("当前版本过旧，请更新到 2.0.0 后使用。"));
    EXPECT_EQ(forcedUpdateBody(decision(AppUpdateKind::forced, QStringLiteral(" 安全修复\n"), QString())),
              QStringLiteral("当前版本过旧，请更新到 2.0.0 后使用。\n\n安全修复"));
}

TEST(AppUpdateDialog, AForcedUpdateWithoutAValidAddressOffersOnlyExitAndStays)
{
    QWidget window;
    window.show();
    int exits = 0;
    // The address is http, not https, so no download button is built.
    showAppUpdateDialog(&window, decision(AppUpdateKind::forced, QString(), QStringLiteral("http://plain.invalid")),
                        [&exits] { ++exits; });
    QDialog* dialog = window.findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("update-forced-download")), nullptr);
    // The exit click counts once; reject and close afterwards neither hide the dialog nor call the
    // exit callback again.
    dialog->findChild<QPushButton*>(QStringLiteral("update-forced-exit"))->click();
    dialog->reject();
    dialog->close();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(dialog->isVisible());
    // The application's own frame: no system caption, the shared card, and
    // modal rather than a popup that an outside click would close.
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE((dialog->windowFlags() & Qt::WindowType_Mask) == Qt::Popup);
    EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("app-dialog-card")), nullptr);
}

TEST(AppUpdateDialog, AForcedUpdateWithAnHttpsAddressOffersTheDownload)
{
    QWidget window;
    window.show();
    // An https address is enough for the download button; no exit callback is given.
    showAppUpdateDialog(&window, decision(AppUpdateKind::forced, QString(), QStringLiteral("https://d.invalid/x")), {});
    QDialog* dialog = window.findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dialog->findChild<QPushButton*>(QStringLiteral("update-forced-download")), nullptr);
}

} // namespace
} // namespace cf
