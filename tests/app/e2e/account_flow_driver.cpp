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

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

#include "app/router/app_router.h"
#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/app_paths.h"
#include "core/logging/cf_log.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "ui/widgets/app_snack_bar.h"

namespace {

constexpr int kStepTimeoutMs = 20000;
constexpr std::int32_t kSetCloudFeaturesEnabledId = 74;

[[noreturn]] void finish(int code, const QString& why = {})
{
    if (!why.isEmpty())
        std::fprintf(stderr, "FAIL: %s\n", why.toLocal8Bit().constData());
    std::fflush(stderr);
    cf::cfLogFlush();
    std::_Exit(code);
}

void step(const char* what)
{
    std::fprintf(stderr, "step: %s\n", what);
}

QWidget* findShown(const QString& key)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == key)
            return top;
        for (QWidget* widget : top->findChildren<QWidget*>(key)) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStepTimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

template <typename W = QWidget>
W* need(const QString& key, const std::function<bool(W*)>& ready = {})
{
    W* found = nullptr;
    const bool ok = waitFor([&] {
        found = qobject_cast<W*>(findShown(key));
        return found && (!ready || ready(found));
    });
    if (!ok)
        finish(1, QStringLiteral("no usable \"%1\" on screen").arg(key));
    return found;
}

void click(const QString& key)
{
    auto* button = need<QAbstractButton>(key, [](QAbstractButton* b) { return b->isEnabled(); });
    button->click();
}

void type(const QString& key, const QString& text)
{
    auto* field = need<QLineEdit>(key, [](QLineEdit* f) { return f->isEnabled(); });
    field->setFocus();
    field->selectAll();
    // Chinese text arrives from an input method as one committed string.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

bool isChecked(const QString& key)
{
    return need<QAbstractButton>(key)->isChecked();
}

cf::Router& router()
{
    return *cf::ProviderContainer::process().read(cf::appRouterProvider);
}

void awaitLocation(const QString& location)
{
    if (!waitFor([&] { return router().current().location == location; }))
        finish(1, QStringLiteral("expected %1, the router is at %2").arg(location, router().current().location));
}

// The stand-in core writes each code it "sends" to its development outbox.
QString codeFromOutbox()
{
    const QString path = QDir(cf::appDataRoot()).filePath(QStringLiteral("Confera/data/dev_sms_outbox.txt"));
    QString code;
    waitFor([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty())
            return false;
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\b(\\d{6})\\b")).match(lines.last());
        code = match.captured(1);
        return !code.isEmpty();
    });
    if (code.isEmpty())
        finish(1, QStringLiteral("no code in the outbox ") + path);
    return code;
}

void logIn(const QString& phone)
{
    type(QStringLiteral("login-phone"), phone);
    click(QStringLiteral("login-send-sms"));
    need(QStringLiteral("login-expire-hint"));
    type(QStringLiteral("login-code"), codeFromOutbox());
    click(QStringLiteral("login-submit"));
}

void finishWorkTerms(const QString& terms)
{
    need(QStringLiteral("onboarding-background"));
    type(QStringLiteral("bg-terms"), terms);
    click(QStringLiteral("terms-add"));
    click(QStringLiteral("bg-submit"));
    awaitLocation(QStringLiteral("/home"));
}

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
    step("consent");
    need(QStringLiteral("onboarding-intro"));
    click(QStringLiteral("onboarding-consent-checkbox"));
    click(QStringLiteral("onboarding-intro-next"));

    step("login with the outbox code");
    need(QStringLiteral("onboarding-auth"));
    logIn(QStringLiteral("13800138000"));

    step("work terms");
    finishWorkTerms(QStringLiteral("张总、KPI"));

    step("settings change");
    openSettingsLoaded();
    click(QStringLiteral("settings-note-style-detailed"));
    click(QStringLiteral("settings-close-behavior-tray"));
    click(QStringLiteral("settings-stats-enabled"));
    if (!waitFor([] { return isChecked(QStringLiteral("settings-stats-enabled")); }))
        finish(1, QStringLiteral("statistics switch did not turn on"));

    step("a refused switch rolls back");
    const bool cloudBefore = isChecked(QStringLiteral("settings-cloud-features-enabled"));
    cf::test::scriptNextReply(kSetCloudFeaturesEnabledId,
                              {{false, cf::test::errorFrame(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("refused"))}});
    click(QStringLiteral("settings-cloud-features-enabled"));
    if (!waitFor([&] {
            return isChecked(QStringLiteral("settings-cloud-features-enabled")) == cloudBefore
                   && findShown(QStringLiteral("app-snackbar")) != nullptr;
        }))
        finish(1, QStringLiteral("the refused cloud switch did not roll back"));
    // Let the stored values land before the process ends.
    QTest::qWait(500);
}

void secondRun()
{
    step("restart keeps login and settings");
    awaitLocation(QStringLiteral("/home"));
    openSettingsLoaded();
    if (!waitFor([] {
            return isChecked(QStringLiteral("settings-note-style-detailed"))
                   && isChecked(QStringLiteral("settings-close-behavior-tray"))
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
