#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cfcore::convert {

// Only A to Z lowered, as Office part and style names compare.
std::string asciiLowerCase(std::string_view text);

// An Office Open XML file (a ZIP of XML parts) held in memory. What its
// parts unpack to is capped, one by one and together, against ZIP bombs,
// and so is the number of its parts.
class OfficePackage final {
public:
    // `kindName` names the format in failures ("Word 文档").
    OfficePackage(std::string_view bytes, std::string kindName);
    ~OfficePackage();
    OfficePackage(const OfficePackage&) = delete;
    OfficePackage& operator=(const OfficePackage&) = delete;

    // The part's bytes, or nothing when the package holds no such part.
    std::optional<std::string> part(const std::string& name);
    // As part(), but a missing part is a failure.
    std::string requiredPart(const std::string& name);
    // The part names, in the package's order.
    std::vector<std::string> partNames() const;

    // The relationship targets of `partName` by id, as part names.
    std::map<std::string, std::string> relationshipsOf(const std::string& partName);

private:
    std::optional<std::uint64_t> indexOf(const std::string& name) const;

    void* m_archive = nullptr;
    // The parts by their lower-case names, for names that differ from the
    // package's in case only: looking each up in the archive itself walks
    // every entry, and a file can ask for one missing part a million times.
    std::unordered_map<std::string, std::uint64_t> m_lowerCaseIndex;
    std::string m_kindName;
    std::size_t m_unpacked = 0;
};

// The part name a relationship target of `sourcePart` points at: relative
// to the source's folder, or absolute from the package root; "." and ".."
// resolved, never above the root.
std::string resolvePartName(const std::string& sourcePart, std::string_view target);

} // namespace cfcore::convert
