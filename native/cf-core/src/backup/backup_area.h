#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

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
    // Previews derive their keys one at a time, and a newer one supersedes
    // the older: a preview cannot be cancelled from the application, so a
    // closed dialog's preview stops as soon as the next one starts.
    std::mutex m_previewRunning;
    std::atomic<std::uint64_t> m_latestPreview{0};
};

} // namespace cfcore
