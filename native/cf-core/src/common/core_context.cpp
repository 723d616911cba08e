/*
 * Manages the open account database: setDatabase installs it, runs every after-open hook in the
 * order added, then checkpoints. database() and dataRoot() throw DatabaseError while no database
 * is open, and the data root is the folder two levels above the database file.
 */
#include "common/core_context.h"

#include <cstdio>

#include "common/file_ops.h"

namespace cfcore {

namespace {

std::string parentFolder(const std::string& path)
{
    // For example, "/a/b/c.db" gives "/a/b", "c.db" gives "." and "/c.db" gives "/".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string CoreContext::dataRootOf(const std::string& dbPath)
{
    // Two levels up: "/root/acct/x.db" gives "/root".
    return parentFolder(parentFolder(dbPath));
}

void CoreContext::setDatabase(std::unique_ptr<Database> db)
{
    m_db = std::move(db);
    // A null database closes the account, so no hook runs and nothing is checkpointed.
    if (!m_db)
        return;
    for (const std::function<void()>& hook : m_afterDatabaseOpened)
        hook();
    checkpointDatabase();
}

void CoreContext::checkpointDatabase() noexcept
{
    if (!m_db)
        return;
    try {
        m_db->checkpoint();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[cf-core] 数据库检查点未能完成：%s\n", e.what());
    }
}

Database& CoreContext::database()
{
    if (!m_db)
        throw DatabaseError("the core has not been opened");
    return *m_db;
}

std::string CoreContext::dataRoot()
{
    return dataRootOf(database().path());
}

std::string CoreContext::accountFolder() const
{
    return m_db ? parentFolderOf(m_db->path()) : std::string();
}

} // namespace cfcore
