/*
 * Keeps one process-wide list of rank and provider pairs. PerAccountRegistration objects fill it
 * during static initialisation, and invalidatePerAccount walks it.
 */
#include "core/providers/per_account_providers.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace cf {

PerAccountProviders& PerAccountProviders::instance()
{
    // A function-local static is built on first use, so registrations from any file's static
    // initialisation find it ready.
    static PerAccountProviders registry;
    return registry;
}

void PerAccountProviders::add(PerAccountRank rank, const ProviderBase& provider)
{
    const bool taken = std::any_of(m_entries.begin(), m_entries.end(),
                                   [rank](const auto& entry) { return entry.first == rank; });
    // The duplicate check runs before insertion, so a failed add leaves the list unchanged.
    if (taken)
        throw std::logic_error(std::string("per-account rank registered twice: ") + provider.name());
    m_entries.emplace_back(rank, &provider);
    // Sorting after each add keeps the list ascending by rank, whatever order the registrations
    // run in.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const auto& a, const auto& b) { return static_cast<int>(a.first) < static_cast<int>(b.first); });
}

std::vector<const ProviderBase*> PerAccountProviders::inRankOrder() const
{
    std::vector<const ProviderBase*> providers;
    providers.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        providers.push_back(entry.second);
    return providers;
}

PerAccountRegistration::PerAccountRegistration(PerAccountRank rank, const ProviderBase& provider)
{
    PerAccountProviders::instance().add(rank, provider);
}

void invalidatePerAccount(const Ref& ref)
{
    for (const ProviderBase* provider : PerAccountProviders::instance().inRankOrder())
        ref.invalidate(*provider);
}

} // namespace cf
