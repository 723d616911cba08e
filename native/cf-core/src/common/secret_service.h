#pragma once

#include <optional>
#include <string>

namespace cfcore {

// The desktop's secret service (libsecret), asked with a short time-out so
// a desktop without one does not hold up the start. The secret is the hex
// text of a key, stored under the schema "cn.confera.Desktop" with the data
// root as its attribute. CF_CORE_NO_SECRET_SERVICE set means there is none
// (tests, which must not fill the developer's keyring).
class SecretService final {
public:
    enum class Lookup { found, notFound, unavailable };

    static Lookup lookup(const std::string& dataRoot, std::string* secret);
    static bool store(const std::string& dataRoot, const std::string& secret);
};

} // namespace cfcore
