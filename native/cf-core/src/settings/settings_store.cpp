/*
 * Reads and writes the settings table as text key-value rows, one row per key, and builds two
 * encodings on top of it. Switches are stored as "1" or "0" with a per-switch default. Text lists
 * are packed as length-prefixed items. Each function prepares its own statement on the database it
 * is given.
 */
#include "settings/settings_store.h"

#include <cstddef>

namespace cfcore {

bool isCoreKey(const std::string& key)
{
    // rfind starting at position 0 only matches at the start, so this is a prefix test.
    return key.rfind(kCoreKeyPrefix, 0) == 0;
}

std::optional<std::string> readSetting(const Database& db, const std::string& key)
{
    Statement st(db, "SELECT value FROM settings WHERE key = ?1;");
    st.bind(1, key);
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}

void writeSetting(const Database& db, const std::string& key, const std::string& value)
{
    // INSERT OR REPLACE lets a repeated write overwrite the key's single row.
    Statement st(db,
                 "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2);");
    st.bind(1, key).bind(2, value);
    st.run();
}

void deleteSetting(const Database& db, const std::string& key)
{
    Statement st(db, "DELETE FROM settings WHERE key = ?1;");
    st.bind(1, key);
    st.run();
}

bool readSwitch(const Database& db, CoreSwitch which)
{
    const std::optional<std::string> stored = readSetting(db, which.key);
    if (!stored)
        return which.onWhenUnset;
    // Any stored text other than "1", including "0" or garbage, reads as off.
    return *stored == "1";
}

void writeSwitch(const Database& db, CoreSwitch which, bool enabled)
{
    writeSetting(db, which.key, enabled ? "1" : "0");
}

// For example, ["ab", ""] becomes "2:ab,0:,". The byte length lets items hold colons and commas.
std::string encodeTextList(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) {
        out += std::to_string(item.size());
        out += ':';
        out += item;
        out += ',';
    }
    return out;
}

std::optional<std::vector<std::string>> decodeTextList(const std::string& value)
{
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t colon = value.find(':', at);
        // A missing colon or an empty length fails. The length is also limited to 12 digits.
        if (colon == std::string::npos || colon == at || colon - at > 12)
            return std::nullopt;
        std::size_t length = 0;
        for (std::size_t i = at; i < colon; ++i) {
            if (value[i] < '0' || value[i] > '9')
                return std::nullopt;
            length = length * 10 + static_cast<std::size_t>(value[i] - '0');
        }
        const std::size_t start = colon + 1;
        // The item must fit and be followed by a comma. For example, "3:ab," fails because start +
        // 3 reaches the end of the value.
        if (length > value.size() - start || start + length >= value.size() || value[start + length] != ',')
            return std::nullopt;
        items.push_back(value.substr(start, length));
        at = start + length + 1;
    }
    return items;
}

} // namespace cfcore
