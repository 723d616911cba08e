#include "lifecycle/lifecycle_area.h"

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "backup/staged_restore.h"
#include "common/core_error.h"
#include "common/file_ops.h"
#include "common/partial_file.h"
#include "common/storage_keys.h"
#include "recordings/recording_cipher.h"
#include "runtime/runtime.h"

namespace cfcore {

namespace {

// Databases and recordings written before the core encrypted its files are
// encrypted once, each one all or nothing; a failure stops the start with
// the plain file left as it was.
void encryptPlainStorage(const std::string& dataRoot)
{
    const std::string auth = dataRoot + "/auth.db";
    if (isPlainDatabaseFile(auth))
        encryptPlainDatabase(auth, authDatabaseKey(dataRoot));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataRoot, error)) {
        const std::string name = entry.path().filename().string();
        const std::string db = entry.path().string() + "/confera.db";
        if (name.front() == '.' || !entry.is_directory())
            continue;
        if (isPlainDatabaseFile(db))
            encryptPlainDatabase(db, accountDatabaseKey(dataRoot, name));
        encryptPlainRecordings(entry.path().string());
    }
}

} // namespace

void LifecycleArea::init(Call<HandleReply> call, InitArgs args)
{
    if (args.dbPath.empty() || args.dbPath.front() != '/') {
        call.error(CoreErrorCode::badRequest, "the database path must be absolute");
        return;
    }
    std::string why;
    switch (m_context.dataRootLock().acquire(CoreContext::dataRootOf(args.dbPath), &why)) {
    case DataRootLock::Outcome::acquired:
    case DataRootLock::Outcome::alreadyHeld:
        break;
    case DataRootLock::Outcome::heldByAnotherProcess:
        call.error(CoreErrorCode::alreadyRunning, "Confera 已在运行");
        return;
    case DataRootLock::Outcome::failed:
        call.error(CoreErrorCode::internalError, why);
        return;
    }
    // Holding the lock, no other process of this data root is writing.
    removeAbandonedPartialFiles(partialFileRecordsOf(CoreContext::dataRootOf(args.dbPath)));
    answerOrFail(call, [&](auto& c) {
        if (!m_context.isOpen() || m_context.database().path() != args.dbPath) {
            m_context.setDatabase(nullptr);
            // A restore imported earlier replaces the data before it is opened.
            applyStagedRestore(args.dbPath);
            encryptPlainStorage(CoreContext::dataRootOf(args.dbPath));
            m_context.setDatabase(std::make_unique<Database>(args.dbPath));
        }
        m_context.setGatewayUrl(args.gatewayUrl);
        c.ok(HandleReply{createHandle(), static_cast<std::int32_t>(sizeof(CoreContext))});
    });
}

void LifecycleArea::exitNow(Call<void, ErrorReply::generic> call, ExitNowArgs args)
{
    (void)call;
    (void)args;
    // Everything queued before this request has run (the worker is serial);
    // close the database so its WAL is checkpointed, then end the process.
    m_context.setDatabase(nullptr);
    m_context.dataRootLock().release();
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace cfcore
