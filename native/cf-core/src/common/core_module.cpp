#include "common/core_module.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>

#include "runtime/test_hooks.h"

namespace cfcore {

namespace {

struct LoaderState {
    std::mutex mutex;
    // Starts at 1 so that a module never opened differs from every folder.
    std::uint64_t generation = 1;
    std::string testFolder;
};

LoaderState& state()
{
    static LoaderState* s = new LoaderState;
    return *s;
}

// The folder of the binary this code is part of: the shared core's, or a
// test's where the core is linked in.
std::string coreFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&coreFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr)
        return {};
    std::string path(resolved);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

namespace core_module_detail {

std::mutex& loaderMutex()
{
    return state().mutex;
}

std::uint64_t folderGeneration()
{
    return state().generation;
}

bool linkedModulesAllowed()
{
    return state().testFolder.empty();
}

void* findFactory(const CoreModuleName& name)
{
    const std::string folder = state().testFolder.empty() ? coreFolder() : state().testFolder;
    if (folder.empty()) {
        std::fprintf(stderr, "[cf-core] 无法加载组件 %s：找不到核心库所在的文件夹\n", name.fileName);
        return nullptr;
    }
    const std::string path = folder + "/" + name.fileName;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        std::fprintf(stderr, "[cf-core] 无法加载组件 %s：%s\n", path.c_str(), reason ? reason : "未知原因");
        return nullptr;
    }
    // The handle stays open: what the module handed out lives in it.
    void* factory = dlsym(library, name.factoryName);
    if (factory == nullptr)
        std::fprintf(stderr, "[cf-core] 无法加载组件 %s：缺少入口 %s\n", path.c_str(), name.factoryName);
    return factory;
}

void reportUnusable(const CoreModuleName& name, std::uint32_t found, const void* interface)
{
    if (interface == nullptr) {
        std::fprintf(stderr, "[cf-core] 无法加载组件 %s：入口没有给出组件\n", name.fileName);
        return;
    }
    std::fprintf(stderr, "[cf-core] 无法加载组件 %s：版本 %u 与核心需要的版本 %u 不一致\n", name.fileName,
                 static_cast<unsigned>(found), static_cast<unsigned>(name.version));
}

} // namespace core_module_detail

void setCoreModuleFolderForTesting(const std::string& folder)
{
    if (!testHooksEnabled())
        return;
    LoaderState& s = state();
    const std::lock_guard lock(s.mutex);
    s.testFolder = folder;
    ++s.generation;
}

} // namespace cfcore
