// Drives the real application (real window, real stand-in core) through one
// phase of the account flow and exits with 0 when every step held:
//   first   a new user consents, logs in with the code from the development
//           outbox, enters work terms and reaches the home page; changes
//           settings; a switch the core refuses rolls back
//   second  after a restart: the settings are still there; logout returns to
//           the login page; a second account logs in, finishes onboarding and
//           deletes itself, which returns to the login page again
// Widgets are found by their keys (object names) in the application's
// windows, as a user would find them on screen.

#include <cstdint>
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/close/close_behavior.h"
#include "core/config/config_keys.h"
#include "e2e_driver.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "support/core_test_hooks.h"

namespace {

using namespace cf::e2e;

constexpr std::int32_t kSetCloudFeaturesEnabledId = 74;

void openSettingsLoaded()
{
    router().go(QStringLiteral("/settings"));
    need(QStringLiteral("page-settings"));
    // The switches are enabled once the stored values are in.
    need<QAbstractButton>(QStringLiteral("settings-recording-enabled"),
                          [](QAbstractButton* b) { return b->isEnabled(); });
}

void firstRun()
{
    step("consent, login with the outbox code, work terms");
    onboardNewUser(QStringLiteral("13800138000"), QStringLiteral("张总、KPI"));

    step("settings change");
    openSettingsLoaded();
    click(QStringLiteral("settings-note-style-detailed"));
    // The X server of the flows has no tray and no window manager: that
    // choice is there but cannot be taken, and says that a close exits.
    if (need<QAbstractButton>(QStringLiteral("settings-close-behavior-tray"))->isEnabled())
        finish(1, QStringLiteral("the tray choice is offered without a tray"));
    const QString reason = need<QLabel>(QStringLiteral("settings-close-behavior-tray-unavailable"))->text();
    if (reason != cf::trayChoiceUnavailableReason(false))
        finish(1, QStringLiteral("without a tray or a window manager the tray choice says \"%1\"").arg(reason));
    click(QStringLiteral("settings-close-behavior-exit"));
    click(QStringLiteral("settings-stats-enabled"));
    if (!waitFor([] { return isChecked(QStringLiteral("settings-stats-enabled")); }))
        finish(1, QStringLiteral("statistics switch did not turn on"));

    step("a refused switch rolls back");
    const bool cloudBefore = isChecked(QStringLiteral("settings-cloud-features-enabled"));
    cf::test::scriptNextReply(
        kSetCloudFeaturesEnabledId,
        {{false, cf::test::errorFrame(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("refused"))}});
    click(QStringLiteral("settings-cloud-features-enabled"));
    if (!waitFor([&] {
            return isChecked(QStringLiteral("settings-cloud-features-enabled")) == cloudBefore
                   && findShown(QStringLiteral("app-snackbar")) != nullptr;
        }))
        finish(1, QStringLiteral("the refused cloud switch did not roll back"));
    // The process ends next: the changed values must be in the core by then.
    if (!waitFor([] {
            return awaitTask(port()->statsEnabled(), "reading the statistics switch")
                   && awaitTask(port()->configGet(QString::fromLatin1(cf::config_keys::noteStyle)), "reading the note style")
                          == QStringLiteral("detailed")
                   && awaitTask(port()->configGet(QString::fromLatin1(cf::config_keys::closeBehavior)),
                                "reading the close behaviour")
                          == QStringLiteral("exit");
        }))
        finish(1, QStringLiteral("the changed settings were not stored"));
}

void secondRun()
{
    step("restart keeps login and settings");
    awaitLocation(QStringLiteral("/home"));
    openSettingsLoaded();
    if (!waitFor([] {
            return isChecked(QStringLiteral("settings-note-style-detailed"))
                   && isChecked(QStringLiteral("settings-close-behavior-exit"))
                   && isChecked(QStringLiteral("settings-stats-enabled"));
        }))
        finish(1, QStringLiteral("the settings did not persist across the restart"));

    step("logout");
    click(QStringLiteral("settings-logout"));
    click(QStringLiteral("settings-logout-confirm"));
    awaitLocation(QStringLiteral("/auth"));

    step("second account logs in and onboards");
    need(QStringLiteral("page-auth"));
    logIn(QStringLiteral("13900139000"));
    finishWorkTerms(QStringLiteral("项目A"));

    step("account deletion");
    openSettingsLoaded();
    click(QStringLiteral("settings-delete-account"));
    click(QStringLiteral("settings-delete-account-confirm"));
    awaitLocation(QStringLiteral("/auth"));

    step("the login page says the account was deleted, not just logged out");
    if (!waitFor([] {
            auto* message = findShown(QStringLiteral("app-snackbar-message"));
            auto* label = qobject_cast<QLabel*>(message);
            return label && label->text() == QStringLiteral("账号已注销") && findShown(QStringLiteral("page-auth"));
        }))
        finish(1, QStringLiteral("no word that the account was deleted"));
}

} // namespace

int main(int argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    const QString phase = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (phase != QLatin1String("first") && phase != QLatin1String("second")) {
        std::fprintf(stderr, "usage: %s first|second\n", argv[0]);
        return 2;
    }
    return cf::launchConfera(app, [phase](QWidget&) {
        QTimer::singleShot(0, [phase] {
            if (phase == QLatin1String("first"))
                firstRun();
            else
                secondRun();
            finish(0);
        });
    });
}
