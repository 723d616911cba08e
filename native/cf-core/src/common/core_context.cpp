#include "common/core_context.h"

#include "common/file_ops.h"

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

std::string CoreContext::dataRootOf(const std::string& dbPath)
{
    return parentFolder(parentFolder(dbPath));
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
