#pragma once

#include <memory>
#include <string>

#include "cfcore/generated/core_ops.h"
#include "storage/data_root_lock.h"
#include "storage/database.h"

namespace cfcore {

// The stand-in core's behaviour. Every handler runs on the worker thread,
// which owns the database; a handler answers its call before it emits any
// event the call causes.
class CoreService final : public CoreHandlers {
public:
    static CoreService& instance();

    void init(Call<HandleReply> call, InitArgs args) override;
    void exitNow(Call<void, ErrorReply::generic> call, ExitNowArgs args) override;

    // The folder the core keeps its data in: the parent of the account
    // folders (…/Confera/data), derived from the database path.
    static std::string dataRootOf(const std::string& dbPath);

private:
    CoreService() = default;

    DataRootLock m_lock;
    std::unique_ptr<Database> m_db;
    std::string m_gatewayUrl;
};

} // namespace cfcore
