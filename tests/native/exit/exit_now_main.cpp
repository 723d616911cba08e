// exitNow ends the process from inside the core: this program opens the
// core, asks it to exit, and fails only if it is still running afterwards.

#include <cstdio>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "native/bridge/confera_api.h"
#include "native/bridge/core_entrypoint.h"
#include "platform/async/spawn.h"

namespace {

QCoro::Task<void> openThenExit(QTemporaryDir& dir)
{
    auto api = co_await cf::ConferaApi::init(dir.filePath(QStringLiteral("Confera/data/_unauth/confera.db")),
                                             QStringLiteral("https://gateway.invalid/api/v1"));
    std::printf("core opened\n");
    std::fflush(stdout);
    // The core ends the process without unwinding: nothing would remove
    // the folder afterwards. What it still holds open stays readable.
    dir.remove();
    co_await cf::exitNow(QStringLiteral("test"));
    std::printf("exitNow returned\n");
    QCoreApplication::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    cf::CoreEntrypoint::instance().init();
    cf::spawn(openThenExit(dir));
    QTimer::singleShot(20000, [] {
        std::printf("still running\n");
        QCoreApplication::exit(2);
    });
    return QCoreApplication::exec();
}
