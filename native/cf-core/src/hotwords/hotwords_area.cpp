#include "hotwords/hotwords_area.h"

#include <thread>

#include "cfcore/generated/core_types_wire.h"
#include "hotwords/hotword_extraction.h"
#include "hotwords/phrase_store.h"
#include "meetings/deferred_answer.h"
#include "meetings/meeting_store.h"
#include "settings/settings_store.h"

namespace cfcore {

void HotwordsArea::hotwordExtract(Call<std::vector<Hotword>> call, HotwordExtractArgs args)
{
    answerAfterWork(m_engine, "hotwordExtract", SimulatedWork::extraction, std::move(call),
                    [this, text = std::move(args.text)](Call<std::vector<Hotword>>& c) {
                        if (!readSwitch(m_context.database(), kCloudFeaturesKey))
                            throw MeetingError(kCloudDisabled, "云端功能已停用，可在「设置 → 云端功能」开启后使用");
                        // Long materials take a while; the worker stays free for the live meeting.
                        std::thread([c, text]() mutable {
                            try {
                                c.ok(extractHotwords(text));
                            } catch (const std::exception& e) {
                                c.error(kInternalError, e.what());
                            }
                        }).detach();
                    });
}

void HotwordsArea::createPhrases(Call<PhrasesResponse> call, CreatePhrasesArgs args)
{
    answerAfterWork(
        m_engine, "createPhrases", SimulatedWork::transition, std::move(call),
        [this, args = std::move(args)](Call<PhrasesResponse>& c) {
            requireMeetingId(args.meetingId);
            c.ok(PhrasesResponse{createPhraseTable(m_context.database(), args.meetingId, args.hotwords), true});
        });
}

void HotwordsArea::markPhrasesDone(Call<void> call, MarkPhrasesDoneArgs args)
{
    answerAfterWork(m_engine, "markPhrasesDone", SimulatedWork::read, std::move(call),
                    [this, args = std::move(args)](Call<void>& c) {
                        requireMeetingId(args.meetingId);
                        if (!setMeetingPhrases(m_context.database(), args.meetingId, args.phraseId, args.hotwords))
                            throw MeetingError(kBadRequest, kNoSuchMeetingMessage);
                        c.ok();
                    });
}

} // namespace cfcore
