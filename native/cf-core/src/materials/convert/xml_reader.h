#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cfcore::convert {

// A forward-only reader of one XML part held in memory, by element local
// names (Office parts use varying prefixes for the same namespaces). The
// network, DTDs and entity substitution are off.
class XmlReader final {
public:
    enum class Event { start, end, text, done };

    // `partName` names the part in failures.
    XmlReader(std::string_view xml, std::string partName);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // The next start, end or text (character data, whitespace included).
    // An empty element yields its start and then its end. Throws
    // ConversionFailure when the part is not well-formed.
    Event next();

    // Of the current start or end.
    std::string_view name() const;
    // Of the current start: the attribute with this local name; with
    // `namespaced`, only one in some namespace (r:id apart from id).
    std::optional<std::string> attribute(std::string_view localName, bool namespaced = false) const;
    // Of the current text.
    std::string_view text() const;
    // Of the current start: moves past its end, skipping what it holds.
    void skipElement();

private:
    void* m_reader = nullptr;
    std::string m_partName;
    bool m_pendingEnd = false;
    std::string m_name;
};

// An attribute's value as a number of at most three digits, else
// `fallback`.
int smallNumberOr(const std::optional<std::string>& value, int fallback);

} // namespace cfcore::convert
