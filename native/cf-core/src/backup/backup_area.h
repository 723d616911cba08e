#pragma once

#include <atomic>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// The encrypted backup: export and preview run on threads of their own; an
// import is staged and applied at the next init.
class BackupArea final : public BackupHandlers {
public:
    explicit BackupArea(CoreContext& context) : m_context(context) {}

    void backupExport(Call<void> call, BackupExportArgs args) override;
    void backupImport(Call<cfcore::BackupImportResult> call, BackupImportArgs args) override;
    void backupPreview(Call<cfcore::BackupPreviewInfo> call, BackupPreviewArgs args) override;

private:
    CoreContext& m_context;
    // One import at a time; its thread clears this when it is done.
    std::atomic<bool> m_importRunning{false};
};

} // namespace cfcore
