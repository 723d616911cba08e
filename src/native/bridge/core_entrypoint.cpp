/*
 * Finds, opens and binds the native core library once per process and hands out its exports. init
 * resolves the path, opens the library, checks the interface content hash, registers the post
 * function and the client API, and arranges a single shutdown callback at exit; core calls are
 * allowed only after that. The dispatch, allocator and strong-count exports are looked up the
 * first time they are used and cached in the singleton. Only decrementStrongCount tolerates an
 * uninitialised bridge, so destroying a handle does not throw.
 */
#include "native/bridge/core_entrypoint.h"

#include <cstdlib>
#include <string>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "native/bridge/core_errors.h"
#include "native/generated/core_types.h"
#include "native/bridge/port_registry.h"

namespace cf {

namespace {

// Created at most once per process because of the null check in init, so the atexit hook is
// registered only once, even if init is retried after a failure.
CfShutdownCallback g_shutdownCallback = nullptr;

void runShutdownCallback()
{
    // Calls the core's shutdown callback with a null argument, and does nothing when no callback
    // was created.
    if (g_shutdownCallback)
        g_shutdownCallback(nullptr);
}

std::string dlErrorText()
{
    const char* error = dlerror();
    // dlerror returns null when no error is pending, hence the fallback text.
    return error ? std::string(error) : std::string("unknown dynamic loader error");
}

} // namespace

CoreLibraryLocation locateCoreLibrary(const QString& executableDir)
{
    // The check is whether the variable is set, not whether it is empty, so a set but empty
    // variable is an error instead of a silent fall back to the default folders.
    if (qEnvironmentVariableIsSet("CORE_NATIVE_LIB_DIR")) {
        const QString folder = qEnvironmentVariable("CORE_NATIVE_LIB_DIR");
        // An empty or relative folder would be the working directory or
        // one below it.
        if (folder.isEmpty())
            throw CoreLoadError("CORE_NATIVE_LIB_DIR is set but empty; set it to the absolute folder of "
                                + std::string(kCoreLibraryFileName) + " or unset it");
        if (QDir::isRelativePath(folder))
            throw CoreLoadError("CORE_NATIVE_LIB_DIR must be an absolute folder, not \"" + folder.toStdString()
                                + "\": the core library is never loaded from the working directory");
        return {QDir(folder).filePath(QLatin1String(kCoreLibraryFileName)), true};
    }
    const QDir executable(executableDir);
    const QString development =
        QDir(executable.filePath(QLatin1String(kCoreDevelopmentFolder))).filePath(QLatin1String(kCoreLibraryFileName));
    // cleanPath collapses the "../" of the installed folder, so /x/bin/../lib/confera/ becomes
    // /x/lib/confera/.
    const QString installed = QDir::cleanPath(
        QDir(executable.filePath(QLatin1String(kCoreInstalledFolder))).filePath(QLatin1String(kCoreLibraryFileName)));
    // The development copy wins when both exist; the installed copy is used only when the
    // development file is missing. If neither exists, the development path is returned and init
    // then falls back to opening the library by name.
    if (!QFileInfo::exists(development) && QFileInfo::exists(installed))
        return {installed, false};
    return {development, false};
}

CoreEntrypoint& CoreEntrypoint::instance()
{
    // A function-local static, created on first use, so there is one entry point per process.
    static CoreEntrypoint entrypoint;
    return entrypoint;
}

void CoreEntrypoint::ensureInitialized() const
{
    if (!m_initialized)
        throw BridgeStateError("The core bridge has not been initialised: call CoreEntrypoint.init() first");
}

void* CoreEntrypoint::requireExport(const char* name, bool atInit) const
{
    dlerror();
    void* symbol = dlsym(m_library, name);
    if (symbol)
        return symbol;
    std::string message = std::string("Failed to look up the symbol '") + name + "' in the core library";
    // Only lookups made during init add the library description; lookups bound later throw the
    // bare message.
    if (atInit)
        message += ". This is often because the library was not loaded correctly. Library: "
            + m_description.toStdString();
    throw BridgeArgumentError(message);
}

void CoreEntrypoint::init()
{
    if (m_initialized)
        throw BridgeStateError("The core bridge must not be initialised twice");

    // The path is resolved from the running executable's folder and never from the working
    // directory.
    const CoreLibraryLocation location = locateCoreLibrary(QCoreApplication::applicationDirPath());
    void* library = nullptr;
    QString description;
    // Lazy for the hundred-odd libraries the core pulls in (media, OCR, PDF),
    // which bind as they are used instead of all before the first frame; the
    // core itself is linked to bind at load, so a symbol it lacks still fails
    // here.
    if (QFileInfo::exists(location.candidatePath)) {
        const QByteArray path = QFile::encodeName(location.candidatePath);
        // RTLD_LOCAL keeps the core's symbols out of the global namespace, so they are reached
        // only through dlsym on this handle.
        library = dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            throw CoreLoadError("Failed to open the core library at " + location.candidatePath.toStdString() + ": "
                                + dlErrorText());
        description = QStringLiteral("opened from %1").arg(location.candidatePath);
    } else {
        // Reached only when no file exists at the candidate path; this is the one case in which
        // the system library search picks the file.
        library = dlopen(kCoreLibraryFileName, RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            throw CoreLoadError(std::string("Failed to open the core library ") + kCoreLibraryFileName
                                + " by name (tried " + location.candidatePath.toStdString()
                                + " first, which does not exist): " + dlErrorText());
        description = QStringLiteral("opened by name %1 through the system library search; tried %2 first, "
                                     "which does not exist")
                          .arg(QLatin1String(kCoreLibraryFileName), location.candidatePath);
    }

    // Stored before the lookups, because requireExport reads both m_library and m_description.
    m_library = library;
    m_description = description;
    try {
        auto contentHash = reinterpret_cast<CfContentHashFn>(requireExport("cfcore_content_hash", true));
        const std::int32_t libraryHash = contentHash();
        // Rejects a library built from a different interface definition before it is given the
        // post function or the client API.
        if (libraryHash != kInterfaceContentHash)
            throw BridgeStateError("Content hash mismatch: the application was built with interface hash "
                                   + std::to_string(kInterfaceContentHash) + ", the core library reports "
                                   + std::to_string(libraryHash)
                                   + ". The two sides' code is out of sync; rebuild them together.");
        auto storePost = reinterpret_cast<CfStorePostFn>(requireExport("cfcore_store_post_cobject", true));
        auto initApi = reinterpret_cast<CfInitApiFn>(requireExport("cfcore_init_api", true));
        auto createShutdown =
            reinterpret_cast<CfCreateShutdownCallbackFn>(requireExport("cfcore_create_shutdown_callback", true));

        // From here on the core can post messages into PortRegistry.
        storePost(&PortRegistry::postFromCore);
        static const CfClientApi clientApi{CF_CORE_CLIENT_API_VERSION};
        (void)initApi(&clientApi);
        if (!g_shutdownCallback) {
            g_shutdownCallback = createShutdown();
            std::atexit(&runShutdownCallback);
        }
        m_libraryHash = libraryHash;
    } catch (...) {
        // A failed start leaves the entry point as it was; the library stays
        // mapped (unloading code that may have started threads is unsafe).
        m_library = nullptr;
        m_description.clear();
        throw;
    }
    // Set only after every step has succeeded, so a failed init can be retried and every call
    // fails in ensureInitialized until then.
    m_initialized = true;
}

CfDispatchFn CoreEntrypoint::dispatchFunction()
{
    ensureInitialized();
    // Cached after the first lookup; a missing export throws BridgeArgumentError at that call, and
    // the next call looks it up again.
    if (!m_dispatch)
        m_dispatch = reinterpret_cast<CfDispatchFn>(requireExport("cfcore_dispatch", false));
    return m_dispatch;
}

const cfwire::ByteAllocator& CoreEntrypoint::requestAllocator()
{
    ensureInitialized();
    // Both allocator exports are bound together, keyed on allocate still being null.
    if (!m_allocator.allocate) {
        auto allocate = reinterpret_cast<CfVecNewFn>(requireExport("cfcore_vec_u8_new", false));
        auto resize = reinterpret_cast<CfVecResizeFn>(requireExport("cfcore_vec_u8_resize", false));
        m_allocator = cfwire::ByteAllocator{allocate, resize};
    }
    return m_allocator;
}

void CoreEntrypoint::incrementStrongCount(std::uint64_t address)
{
    ensureInitialized();
    if (!m_increment)
        m_increment = reinterpret_cast<CfStrongCountFn>(requireExport("cfcore_handle_increment_strong_count", false));
    // The 64-bit address is converted through uintptr_t back into the pointer the core handed out.
    m_increment(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)));
}

void CoreEntrypoint::decrementStrongCount(std::uint64_t address)
{
    // Returns quietly instead of throwing, because it runs from the ConferaApi destructor.
    if (!m_initialized)
        return;
    if (!m_decrement)
        m_decrement = reinterpret_cast<CfStrongCountFn>(requireExport("cfcore_handle_decrement_strong_count", false));
    m_decrement(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)));
}

} // namespace cf
