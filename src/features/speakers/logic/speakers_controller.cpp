/*
 * Holds the account's speakers view state. load replaces the whole list. setLabel copies the
 * state, relabels every matching entry and sets the copy, so each change goes through setState.
 */
#include "features/speakers/logic/speakers_controller.h"

#include <utility>

#include "core/providers/per_account_providers.h"

namespace cf {

SpeakersController::SpeakersController()
    : StateController(SpeakersViewState{})
{
}

SpeakersController::~SpeakersController() = default;

void SpeakersController::load(QList<SpeakerEntry> entries)
{
    setState(SpeakersViewState{std::move(entries)});
}

void SpeakersController::setLabel(int speakerId, std::optional<QString> label)
{
    SpeakersViewState next = state();
    for (SpeakerEntry& entry : next.speakers) {
        if (entry.speakerId == speakerId)
            entry.label = label;
    }
    setState(std::move(next));
}

const ControllerProvider<SpeakersController> speakersControllerProvider(
    "speakersControllerProvider", [](Ref) { return std::make_shared<SpeakersController>(); });

namespace {
// Registers the provider to be reset with the account, at the rank named for this controller.
const PerAccountRegistration speakersControllerReset(PerAccountRank::speakersController, speakersControllerProvider);
} // namespace

} // namespace cf
