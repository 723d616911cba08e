// The header and the manifest of a backup file. The header is read before
// anything authenticates it, and the manifest of a backup made with a
// password its victim was given says whatever its maker wants: both must
// decode or throw the backup's CoreError, never crash, read out of bounds or ask for
// memory a lie names; and what decodes is exactly what the writer would
// write for it, so nothing in the bytes is silently dropped or changed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "backup/backup_error.h"
#include "backup/backup_format.h"

namespace {

void decodeHeaderOf(const std::uint8_t* data, std::size_t size)
{
    cfcore::BackupHeader header;
    try {
        header = cfcore::decodeHeader(data, size);
    } catch (const cfcore::CoreError&) {
        return;
    }
    const cfcore::EncodedHeader again = cfcore::encodeHeader(header);
    if (size < again.size() || !std::equal(again.begin(), again.end(), data))
        std::abort();
}

void decodeManifestOf(const std::uint8_t* data, std::size_t size)
{
    cfcore::BackupManifest manifest;
    try {
        manifest = cfcore::decodeManifest(data, size);
    } catch (const cfcore::CoreError&) {
        return;
    }
    if (manifest.entries.empty() || manifest.entries.front().kind != cfcore::BackupEntryKind::database
        || manifest.info.recordingCount != manifest.entries.size() - 1)
        std::abort();
    const std::vector<std::uint8_t> again = cfcore::encodeManifest(manifest);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the decoder, the rest is its input.
    if (data[0] % 2 == 0)
        decodeHeaderOf(data + 1, size - 1);
    else
        decodeManifestOf(data + 1, size - 1);
    return 0;
}
