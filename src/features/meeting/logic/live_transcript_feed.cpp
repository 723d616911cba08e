/*
 * A provider whose value is an empty Unit; its work is the listener it installs when first read.
 * From then on it routes each transcript item to the holder: drafts go to applyDraft and every
 * other kind goes to applyFinal.
 */
#include "features/meeting/logic/live_transcript_feed.h"

#include <memory>
#include <optional>

#include "core/providers/core_providers.h"
#include "core/transcript/transcript_controller.h"

namespace cf {

const Provider<Unit> liveTranscriptFeedProvider("liveTranscriptFeedProvider", [](Ref ref) {
    ref.listen(transcriptStreamProvider,
               [ref](const std::optional<AsyncValue<TranscriptUpdate>>&, const AsyncValue<TranscriptUpdate>& next) {
                   // Loading and error states carry no update to apply and are skipped without
                   // logging.
                   if (next.isLoading() || next.hasError() || !next.hasValue())
                       return;
                   // Read at each item: the holder is made anew for another account.
                   const std::shared_ptr<TranscriptController> holder = ref.controller(transcriptControllerProvider);
                   const TranscriptUpdate& update = next.value();
                   if (update.kind == TranscriptKind::draft)
                       holder->applyDraft(update);
                   else
                       holder->applyFinal(update);
               });
    return Unit{};
});

} // namespace cf
