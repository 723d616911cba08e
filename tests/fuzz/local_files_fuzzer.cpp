// Feeds arbitrary bytes as the small files and stored values read at
// start: the accounts registry, the local version manifest and the stored
// list of work terms. Any content must read or be refused, never crash. A
// list of terms that reads reads the same again from its encoding. A
// registry that reads must be written back to the same content, so that a
// login keeps the accounts it lists. Only JSON escapes can give a text
// with a lone surrogate half, which the writer spells as U+FFFD: the
// application never writes one (a masked phone comes from a number the
// core accepted, a user id from the core).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "account/version_manifest.h"
#include "core/accounts/accounts_registry.h"
#include "settings/settings_store.h"

namespace {

bool allValidUtf16(const cf::AccountsRegistryData& registry)
{
    if (registry.current && !registry.current->isValidUtf16())
        return false;
    for (const cf::AccountEntry& entry : registry.accounts) {
        if (!entry.userId.isValidUtf16() || !entry.phoneMasked.isValidUtf16())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString failure;
    const std::optional<cf::AccountsRegistryData> registry = cf::decodeAccountsRegistry(bytes, failure);
    if (registry && allValidUtf16(*registry)) {
        QString again;
        const std::optional<cf::AccountsRegistryData> reread =
            cf::decodeAccountsRegistry(cf::encodeAccountsRegistry(*registry), again);
        if (!reread || *reread != *registry)
            std::abort();
    } else if (!registry && failure.isEmpty()) {
        std::abort();
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)cfcore::parseTextObject(text);
    if (const std::optional<std::vector<std::string>> terms = cfcore::decodeTextList(text)) {
        if (cfcore::decodeTextList(cfcore::encodeTextList(*terms)) != terms)
            std::abort();
    }
    return 0;
}
