#pragma once

#include <cstdint>

#include <QString>

#include "native/interface/cf_core_abi.h"
#include "native/wire/wire_primitives.h"

namespace cf {

// The file name of the core library and the folders it is looked up in,
// relative to the executable's own folder: the build tree's development
// folder, and the private library folder of an installed copy (bin/confera
// beside lib/confera/).
inline constexpr char kCoreLibraryFileName[] = "libcf_core.so";
inline constexpr char kCoreDevelopmentFolder[] = "native/cf-core/release/";
inline constexpr char kCoreInstalledFolder[] = "../lib/confera/";

// Where the core library is opened from.
struct CoreLibraryLocation {
    QString candidatePath;  // folder + file name
    bool fromEnvironment;   // the folder came from CORE_NATIVE_LIB_DIR
};

// CORE_NATIVE_LIB_DIR when set, else the development folder resolved against
// `executableDir`, or the installed folder when only that one holds the
// library (never the working directory or LD_LIBRARY_PATH: a library planted
// where the user happens to start the program must not be loaded). Throws
// CoreLoadError when CORE_NATIVE_LIB_DIR is empty or relative.
CoreLibraryLocation locateCoreLibrary(const QString& executableDir);

// The process-wide entry point of the call layer. init() opens the core
// library, checks that it was built from the same interface definition and
// hands it the post function; until then every core call fails at once.
class CoreEntrypoint final {
public:
    static CoreEntrypoint& instance();

    // Throws BridgeStateError (twice, hash mismatch), CoreLoadError (the
    // library cannot be opened) or BridgeArgumentError (an export missing).
    void init();
    bool isInitialized() const { return m_initialized; }

    // How the library was opened, for error messages.
    const QString& libraryDescription() const { return m_description; }
    std::int32_t libraryContentHash() const { return m_libraryHash; }

    // Throws BridgeStateError before init().
    void ensureInitialized() const;

    // Bound on first use; a missing export fails that use.
    CfDispatchFn dispatchFunction();
    const cfwire::ByteAllocator& requestAllocator();
    void incrementStrongCount(std::uint64_t address);
    void decrementStrongCount(std::uint64_t address);

private:
    CoreEntrypoint() = default;
    void* requireExport(const char* name, bool atInit) const;

    void* m_library = nullptr;
    QString m_description;
    std::int32_t m_libraryHash = 0;
    bool m_initialized = false;
    CfDispatchFn m_dispatch = nullptr;
    cfwire::ByteAllocator m_allocator{nullptr, nullptr};
    CfStrongCountFn m_increment = nullptr;
    CfStrongCountFn m_decrement = nullptr;
};

} // namespace cf
