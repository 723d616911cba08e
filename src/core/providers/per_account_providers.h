#pragma once

#include <vector>

#include "platform/state/provider_element.h"

namespace cf {

// The order in which the login and logout clean-ups reset the providers
// that hold one account's state.
enum class PerAccountRank {
    meetingController = 1,
    transcriptController,
    meetingsList,
    postMeetingController,
    postMeetingTranscriptController,
    transcriptEditController,
    speakersController,
    preMeetingForm,
    settingsController,
    ragQaConversations,
    qaTopics,
    todoList,
};

// The providers the clean-ups reset. Each feature registers its own beside
// its declaration, so the clean-ups need not know the features.
class PerAccountProviders final {
public:
    static PerAccountProviders& instance();

    // A rank registered twice is a programming error (std::logic_error).
    void add(PerAccountRank rank, const ProviderBase& provider);
    std::vector<const ProviderBase*> inRankOrder() const;

private:
    PerAccountProviders() = default;

    std::vector<std::pair<PerAccountRank, const ProviderBase*>> m_entries;
};

// Registers at start-up, for example beside the provider's definition:
//   const PerAccountRegistration meetingControllerReset(PerAccountRank::meetingController, meetingControllerProvider);
class PerAccountRegistration final {
public:
    PerAccountRegistration(PerAccountRank rank, const ProviderBase& provider);
};

// Invalidates the registered providers in rank order; each next reader
// builds a fresh one for the next account.
void invalidatePerAccount(const Ref& ref);

} // namespace cf
