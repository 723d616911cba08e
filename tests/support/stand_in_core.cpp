#include "support/stand_in_core.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "native/bridge/core_entrypoint.h"
#include "support/run_task.h"

namespace cf::test {

QString testGatewayUrl()
{
    return QStringLiteral("https://gateway.invalid/api/v1");
}

std::shared_ptr<ConferaApi> openStandInCore(const QString& dbPath)
{
    // The bridge refuses a second init; a failed one is tried again.
    [[maybe_unused]] static const bool loaded = [] {
        CoreEntrypoint::instance().init();
        return true;
    }();
    return runTask(ConferaApi::init(dbPath, testGatewayUrl()));
}

QString SharedStandInCore::filePath(const QString& relative) const
{
    return QDir(root).filePath(relative);
}

const SharedStandInCore& sharedStandInCore(const QString& userId)
{
    // The core keeps its files and its lock in this folder open until the
    // process ends: it is removed at exit, and made before the core is
    // loaded, so after the core's own clean-up.
    static QTemporaryDir folder;
    // Never destroyed: the handle must not outlive the bridge at exit.
    static SharedStandInCore* shared = nullptr;
    if (shared) {
        if (QDir(shared->accountFolder).dirName() != userId)
            throw std::logic_error("the process already holds the core of another account");
        return *shared;
    }
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder for the core");
    // The test mains leave through quick_exit, which runs no destructors.
    std::at_quick_exit([] { folder.remove(); });
    auto core = std::make_unique<SharedStandInCore>();
    core->root = folder.path();
    core->accountFolder = folder.filePath(QStringLiteral("Confera/data/") + userId);
    core->api = openStandInCore(core->accountFolder + QStringLiteral("/confera.db"));
    shared = core.release();
    return *shared;
}

QString lastOutboxCode(const QString& dataRoot)
{
    QFile outbox(dataRoot + QStringLiteral("/dev_sms_outbox.txt"));
    if (!outbox.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(outbox.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().section(u' ', -1);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace cf::test
