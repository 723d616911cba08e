#include "core_service.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "backup/staged_restore.h"
#include "runtime/runtime.h"

namespace cfcore {

namespace {

std::string parentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

CoreService& CoreService::instance()
{
    static CoreService* service = new CoreService;  // lives until the process ends
    return *service;
}

std::string CoreService::dataRootOf(const std::string& dbPath)
{
    return parentFolder(parentFolder(dbPath));
}

void CoreService::init(Call<HandleReply> call, InitArgs args)
{
    if (args.dbPath.empty() || args.dbPath.front() != '/') {
        call.error("BAD_REQUEST", "the database path must be absolute");
        return;
    }
    std::string why;
    switch (m_lock.acquire(dataRootOf(args.dbPath), &why)) {
    case DataRootLock::Outcome::acquired:
    case DataRootLock::Outcome::alreadyHeld:
        break;
    case DataRootLock::Outcome::heldByAnotherProcess:
        call.error("ALREADY_RUNNING", "Confera 已在运行");
        return;
    case DataRootLock::Outcome::failed:
        call.error("INTERNAL_ERROR", why);
        return;
    }
    try {
        if (!m_db || m_db->path() != args.dbPath) {
            m_db.reset();
            // A restore imported earlier replaces the data before it is opened.
            applyStagedRestore(args.dbPath);
            m_db = std::make_unique<Database>(args.dbPath);
        }
    } catch (const DatabaseError& e) {
        call.error("INTERNAL_ERROR", e.what());
        return;
    }
    m_gatewayUrl = args.gatewayUrl;
    call.ok(HandleReply{createHandle(), static_cast<std::int32_t>(sizeof(CoreService))});
}

void CoreService::exitNow(Call<void, ErrorReply::generic> call, ExitNowArgs args)
{
    (void)call;
    (void)args;
    // Everything queued before this request has run (the worker is serial);
    // close the database so its WAL is checkpointed, then end the process.
    m_db.reset();
    m_lock.release();
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace cfcore
