#pragma once

#include <cstdint>
#include <mutex>

namespace cfcore {

// A part of the core that lives in a library of its own, because the
// libraries it needs (media codecs, PDF, OCR, Qt Multimedia) are heavy to
// load and a start needs none of them. It is opened on first use from the
// folder the core itself was loaded from, never from a path given by the
// environment or the user, and stays open for the process's life.
struct CoreModuleName {
    const char* fileName;
    const char* factoryName;
    std::uint32_t version;
};

namespace core_module_detail {

std::mutex& loaderMutex();
// Changes when a test points the loader at another folder.
std::uint64_t folderGeneration();
// False while a test has pointed the loader at a folder: then the module is
// opened from there even where it is linked into the binary.
bool linkedModulesAllowed();
// The factory's address in the module's library; nullptr, logged, when the
// library or its factory cannot be found.
void* findFactory(const CoreModuleName& name);
// `found` is what the factory answered, the module's interface or nullptr.
void reportUnusable(const CoreModuleName& name, std::uint32_t found, const void* interface);

} // namespace core_module_detail

template <class Interface>
class CoreModule final {
public:
    using Factory = Interface* (*)(std::uint32_t* version);

    // `linked` is the module's factory where the module is linked into the
    // core's binary itself (the core's own tests), else nullptr.
    CoreModule(CoreModuleName name, Factory linked) : m_name(name), m_linked(linked) {}
    CoreModule(const CoreModule&) = delete;
    CoreModule& operator=(const CoreModule&) = delete;

    // nullptr when the module cannot be opened or is of another version.
    Interface* get()
    {
        const std::lock_guard lock(core_module_detail::loaderMutex());
        const std::uint64_t generation = core_module_detail::folderGeneration();
        if (m_openedIn != generation) {
            m_interface = open();
            m_openedIn = generation;
        }
        return m_interface;
    }

private:
    Interface* open() const
    {
        Factory factory = core_module_detail::linkedModulesAllowed() ? m_linked : nullptr;
        if (factory == nullptr)
            factory = reinterpret_cast<Factory>(core_module_detail::findFactory(m_name));
        if (factory == nullptr)
            return nullptr;
        std::uint32_t version = 0;
        Interface* interface = factory(&version);
        if (interface == nullptr || version != m_name.version) {
            core_module_detail::reportUnusable(m_name, version, interface);
            return nullptr;
        }
        return interface;
    }

    const CoreModuleName m_name;
    const Factory m_linked;
    Interface* m_interface = nullptr;
    std::uint64_t m_openedIn = 0;
};

} // namespace cfcore
