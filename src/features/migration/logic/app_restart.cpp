#include "features/migration/logic/app_restart.h"

#include <utility>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/logging/cf_log.h"
#include "core/providers/restart_handover.h"

namespace cf {

namespace {

const QString kRestartTag = QStringLiteral("migration");

QStringList originalArguments()
{
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

// `notStarted` lives in the restart's own frame, which waits for the whole
// exit routine and so outlasts this call.
QCoro::Task<void> startThenExit(std::function<bool()> start, std::function<QCoro::Task<void>(QString)> coreExit,
                                bool* notStarted, QString reason)
{
    if (!start()) {
        *notStarted = true;
        cfError(kRestartTag, QStringLiteral("restart: the new instance did not start; staying"));
        co_return;
    }
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<void> exiting = coreExit(std::move(reason));
    co_await exiting;
}

} // namespace

AppRestartSteps AppRestartSteps::real()
{
    AppRestartSteps steps;
    steps.canStart = [] {
        const QFileInfo program(QCoreApplication::applicationFilePath());
        return program.isFile() && program.isExecutable();
    };
    steps.startNewInstance = [] {
        QProcess process;
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments(originalArguments());
        // The new instance waits for this one to release the data folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRestartedFromVariable),
                           QString::number(QCoreApplication::applicationPid()));
        process.setProcessEnvironment(environment);
        return process.startDetached();
    };
    steps.exit = HardExitSteps::real();
    return steps;
}

QCoro::Task<bool> restartApplication(AppRestartSteps steps)
{
    if (!steps.canStart()) {
        cfWarn(kRestartTag, QStringLiteral("restart: the application cannot be started again"));
        co_return false;
    }
    // The exit routine calls both steps below while this frame waits for it.
    bool notStarted = false;
    bool* const flag = &notStarted;
    HardExitSteps exit = std::move(steps.exit);
    exit.coreExit = [start = std::move(steps.startNewInstance), coreExit = std::move(exit.coreExit),
                     flag](QString reason) { return startThenExit(start, coreExit, flag, std::move(reason)); };
    // Without a new instance this one stays, so the user is not left with
    // none.
    exit.endProcess = [endProcess = std::move(exit.endProcess), flag](int exitCode) {
        if (!*flag)
            endProcess(exitCode);
    };
    QCoro::Task<void> exiting = hardExit(QStringLiteral("restore_restart"), std::move(exit));
    co_await exiting;
    co_return !notStarted;
}

const Provider<AppRestartFunction> appRestartProvider("appRestartProvider", [](Ref) {
    return AppRestartFunction([] { return restartApplication(AppRestartSteps::real()); });
});

const Provider<AppExitFunction> appExitProvider("appExitProvider", [](Ref) {
    return AppExitFunction([] { return hardExit(QStringLiteral("restore_exit")); });
});

} // namespace cf
