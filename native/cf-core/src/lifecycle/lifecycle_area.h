#pragma once

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// Opening the core on an account database and ending the process.
class LifecycleArea final : public LifecycleHandlers {
public:
    explicit LifecycleArea(CoreContext& context) : m_context(context) {}

    void init(Call<HandleReply> call, InitArgs args) override;
    void exitNow(Call<void, ErrorReply::generic> call, ExitNowArgs args) override;

private:
    CoreContext& m_context;
};

} // namespace cfcore
