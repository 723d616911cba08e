// A meeting on the stand-in core taken the way the meeting page takes it:
// the start under the controller's transition lock, the core's events and
// transcript through the providers, pause, resume and end, the meetings
// list refreshing itself, and a speaker named through the service.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <gmock/gmock.h>

#include <QHash>

#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/transcript/transcript_controller.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/speakers/logic/speakers_controller.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/stand_in_meeting.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

// Runs one meeting end to end on the shared core bound by test::useSharedStandInCore, taking the
// meeting, transcript and meetings-list controllers and the meeting service from one
// ProviderContainer. SetUp subscribes to the transcript stream so that each update the core sends
// is recorded and applied to the transcript controller, with the view checked after every one.
// Core time only moves when advance() steps the core's clock, so the test can count updates before
// and after pause, resume and end. After the end, the recorded updates are checked against the
// draft/final contract, the stored finals and the speakers the service returns.
const QString kUser = QStringLiteral("5e8f1a2b-3c4d-4e6f-9a0b-1c2d3e4f5a6b");
const QString kTitle = QStringLiteral("产品评审会");

class MeetingRoadCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test if the core cannot be bound to this user, since every read below depends
        // on it.
        ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
        // The road goes through the live transcript, which runs with the
        // cloud features on.
        runTask(container.read(apiPortProvider)->setCloudFeaturesEnabled(true));

        meeting = container.controller(meetingControllerProvider);
        transcript = container.controller(transcriptControllerProvider);
        list = container.controller(meetingsListProvider);
        service = container.read(meetingServiceProvider);
        // Loading, error and empty values are skipped, so feed() only ever sees real updates.
        m_transcriptFeed = container.listen(
            transcriptStreamProvider,
            [this](const std::optional<AsyncValue<TranscriptUpdate>>&, const AsyncValue<TranscriptUpdate>& next) {
                if (next.isLoading() || next.hasError() || !next.hasValue())
                    return;
                feed(next.value());
            });
    }

    // What the page does with each item, plus what the holder must show
    // right after it.
    void feed(const TranscriptUpdate& update)
    {
        updates.push_back(update);
        const bool isFinal = update.kind == TranscriptKind::final_;
        if (isFinal)
            transcript->applyFinal(update);
        else
            transcript->applyDraft(update);

        const TranscriptViewState& view = transcript->state();
        const auto draftOf = [&] {
            return std::count_if(view.drafts.begin(), view.drafts.end(),
                                 [&](const LiveTranscriptSegment& d) { return d.segmentId == update.segmentId; });
        };
        if (isFinal) {
            ASSERT_FALSE(view.finals.isEmpty());
            // A revision of a settled line replaces it where it is; a new
            // final comes last.
            const qsizetype at = settledAt.value(update.segmentId, view.finals.size() - 1);
            settledAt.insert(update.segmentId, at);
            const LiveTranscriptSegment& line = view.finals.at(at);
            EXPECT_EQ(line.segmentId, update.segmentId);
            EXPECT_EQ(line.text, update.text);
            EXPECT_EQ(line.speakerId, update.speakerId);
            EXPECT_EQ(draftOf(), 0) << "the final replaces its drafts";
        } else {
            EXPECT_EQ(draftOf(), 1) << "one draft per segment";
        }
    }

    // Moves the core's clock and lets its messages arrive.
    void advance(std::int64_t ms)
    {
        ASSERT_TRUE(test::advanceCoreClock(ms));
        test::spinFor(std::chrono::milliseconds(50));
    }

    // Polls through waitUntil until the whole view equals expected, so one stray flag keeps it
    // false.
    bool viewBecomes(const MeetingViewState& expected)
    {
        return waitUntil([&] { return meeting->state() == expected; });
    }

    // The view of a live, unpaused recording of id; the pause check starts from it and changes
    // only the fields that differ.
    static MeetingViewState recording(const QString& id)
    {
        MeetingViewState view;
        view.isRecording = true;
        view.isAsrConnected = true;
        view.currentRecordingId = id;
        view.transcribing = true;
        return view;
    }

    // Returns nothing until the list holds data, so value() is never read from a loading or failed
    // state.
    std::optional<Meeting> listed(const QString& id) const
    {
        if (!MeetingsListController::holdsData(list->state()))
            return std::nullopt;
        for (const Meeting& m : list->state().value()) {
            if (m.id == id)
                return m;
        }
        return std::nullopt;
    }

    qsizetype finalCount() const
    {
        return std::count_if(updates.begin(), updates.end(),
                             [](const TranscriptUpdate& u) { return u.kind == TranscriptKind::final_; });
    }

    ProviderContainer container;
    std::shared_ptr<MeetingController> meeting;
    std::shared_ptr<TranscriptController> transcript;
    std::shared_ptr<MeetingsListController> list;
    std::shared_ptr<const MeetingService> service;
    QList<TranscriptUpdate> updates;
    // Where each settled segment's line is.
    QHash<QString, qsizetype> settledAt;

private:
    ProviderSubscription m_transcriptFeed;
};

TEST_F(MeetingRoadCoreTest, AMeetingStartsTranscribesPausesResumesEndsAndIsListedWithANamedSpeaker)
{
    runTask(list->load());
    ASSERT_TRUE(MeetingsListController::holdsData(list->state()));

    const QString id = runTask(container.read(apiPortProvider)->generateMeetingId());
    // The start runs inside withTransitionLock as the page runs it, and the recording is made
    // current only on success. The lock must be free again once the task returns.
    const Result<QString> started = runTask(meeting->withTransitionLock([&]() -> QCoro::Task<Result<QString>> {
        Result<QString> result = co_await service->start(id, kTitle);
        if (result.isSuccess())
            meeting->setCurrentRecording(result.success()->value(), true);
        co_return result;
    }));
    ASSERT_TRUE(started.isSuccess());
    EXPECT_EQ(started.success()->value(), id);
    EXPECT_FALSE(meeting->isTransitionInProgress());
    ASSERT_TRUE(viewBecomes(recording(id))) << meeting->state().toString().toStdString();
    // The list is not reloaded here; it is expected to pick up the new recording by itself.
    ASSERT_TRUE(waitUntil([&] { return listed(id) && listed(id)->status == MeetingStatus::recording; }));

    // Twenty seconds of core time are expected to give at least two finals.
    advance(20'000);
    const qsizetype heardBeforePause = updates.size();
    EXPECT_GE(finalCount(), 2);

    ASSERT_TRUE(runTask(service->pause(id)).isSuccess());
    MeetingViewState paused = recording(id);
    paused.isAsrConnected = false;
    paused.isMeetingPaused = true;
    ASSERT_TRUE(viewBecomes(paused)) << meeting->state().toString().toStdString();
    // Lets updates already in flight at the pause arrive before counting, so only later ones count
    // as heard while paused.
    test::spinFor(std::chrono::milliseconds(50));
    const qsizetype heardAtPause = updates.size();
    EXPECT_GE(heardAtPause, heardBeforePause);
    advance(30'000);
    EXPECT_EQ(updates.size(), heardAtPause) << "nothing while paused";

    ASSERT_TRUE(runTask(meeting->resumeMeeting(id, true)).isSuccess());
    ASSERT_TRUE(viewBecomes(recording(id))) << meeting->state().toString().toStdString();
    advance(90'000);
    ASSERT_GT(updates.size(), heardAtPause) << "the transcript goes on after a resume";
    // The first update after the resume must start within 5 s of the last one before the pause.
    // Example: a last end at 18,000 ms needs a start below 23,000, even though 30 s of core time
    // passed while paused.
    EXPECT_LT(updates[heardAtPause].startMs, updates[heardAtPause - 1].endMs + 5'000) << "paused time is left out";

    ASSERT_TRUE(runTask(meeting->endMeeting(id)).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return listed(id) && listed(id)->status == MeetingStatus::ended; }))
        << "the list refreshes itself on the end";
    // front() is safe here because the wait above only passes once the list holds data.
    EXPECT_EQ(list->state().value().front().id, id) << "newest first";
    EXPECT_EQ(listed(id)->title, kTitle);
    const MeetingViewState& ended = meeting->state();
    EXPECT_FALSE(ended.isRecording);
    EXPECT_FALSE(ended.isMeetingPaused);
    EXPECT_FALSE(ended.currentRecordingId.has_value());
    test::spinFor(std::chrono::milliseconds(50));
    const qsizetype heardAtEnd = updates.size();
    advance(10'000);
    EXPECT_EQ(updates.size(), heardAtEnd) << "nothing after the end";

    // The contract's order: drafts of a segment grow, then one final; after
    // it only the same final again, once, giving a line heard before its
    // voice was told apart that voice's speaker; segment ids are unique
    // within the meeting.
    std::map<QString, QString> draftText;
    // finished keeps each segment's first final. A later update for that segment must be a final
    // with the same text and start whose speakerId moves from -1 to a real id. A third update for
    // it fails the insert into revised.
    std::map<QString, TranscriptUpdate> finished;
    std::set<QString> revised;
    QList<QString> finalOrder;
    int revisions = 0;
    for (const TranscriptUpdate& u : updates) {
        if (const auto settled = finished.find(u.segmentId); settled != finished.end()) {
            SCOPED_TRACE(u.segmentId.toStdString());
            EXPECT_EQ(u.kind, TranscriptKind::final_) << "no draft after its final";
            EXPECT_TRUE(revised.insert(u.segmentId).second) << "revised once";
            EXPECT_EQ(settled->second.speakerId, -1);
            EXPECT_GE(u.speakerId, 0);
            EXPECT_EQ(u.text, settled->second.text);
            EXPECT_EQ(u.startMs, settled->second.startMs);
            ++revisions;
            continue;
        }
        if (u.kind == TranscriptKind::final_) {
            EXPECT_TRUE(draftText.contains(u.segmentId)) << "drafts come before their final";
            finished.emplace(u.segmentId, u);
            finalOrder.push_back(u.segmentId);
        } else {
            // draftText[...] makes an empty entry for a new segment, so a first draft always
            // passes. Each later draft must extend the one before it.
            EXPECT_TRUE(u.text.startsWith(draftText[u.segmentId])) << u.text.toStdString();
            draftText[u.segmentId] = u.text;
        }
    }
    const TranscriptViewState& view = transcript->state();
    QList<QString> shownFinals;
    for (const LiveTranscriptSegment& s : view.finals)
        shownFinals.push_back(s.segmentId);
    // Revisions replace lines in place, so the shown order must equal the order of first finals.
    EXPECT_EQ(shownFinals, finalOrder);
    // Drafts still shown may only belong to segments that never got a final.
    for (const LiveTranscriptSegment& d : view.drafts)
        EXPECT_FALSE(finished.contains(d.segmentId));
    EXPECT_GT(revisions, 0) << "two minutes of the dialogue tell a late voice apart";

    const Result<QList<TranscriptSegment>> stored = runTask(service->getFinalSegments(id));
    ASSERT_TRUE(stored.isSuccess());
    QList<QString> storedIds;
    for (const TranscriptSegment& s : stored.success()->value())
        storedIds.push_back(s.segmentId);
    EXPECT_EQ(storedIds, finalOrder) << "the core kept what the page showed";

    // Speakers: ids in order of first appearance, never -1, and a name given
    // through the service reads back.
    const std::shared_ptr<const SpeakerService> speakers = container.read(speakerServiceProvider);
    const Result<QList<Speaker>> loaded = runTask(speakers->get(id));
    ASSERT_TRUE(loaded.isSuccess());
    QList<SpeakerEntry> entries;
    for (const Speaker& s : loaded.success()->value())
        entries.push_back(SpeakerEntry::fromSpeaker(s));
    ASSERT_FALSE(entries.isEmpty());
    // Speaker ids must run 0, 1, 2 and so on with no gap, in the order the service lists them.
    for (qsizetype i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].speakerId, i);
    std::set<int> heardSpeakers;
    for (const TranscriptUpdate& u : updates) {
        if (u.kind == TranscriptKind::final_ && u.speakerId >= 0)
            heardSpeakers.insert(u.speakerId);
    }
    // Revised finals count too, so every speaker told apart late must also be stored.
    EXPECT_EQ(heardSpeakers.size(), static_cast<std::size_t>(entries.size()));

    const std::shared_ptr<SpeakersController> shown = container.controller(speakersControllerProvider);
    // The controller is loaded and labelled by hand, as the page does after a successful label
    // call, so its state and the stored label are both checked.
    shown->load(entries);
    const QString name = QStringLiteral("王总");
    ASSERT_TRUE(runTask(speakers->label(id, 0, name)).isSuccess());
    shown->setLabel(0, name);
    EXPECT_EQ(shown->state().speakers.front(), (SpeakerEntry{0, name}));
    const Result<QList<Speaker>> reread = runTask(speakers->get(id));
    ASSERT_TRUE(reread.isSuccess());
    ASSERT_FALSE(reread.success()->value().isEmpty());
    EXPECT_EQ(reread.success()->value().front().label, std::optional<QString>(name));
    EXPECT_FALSE(runTask(speakers->label(id, -1, name)).isSuccess()) << "an unidentified voice cannot be named";
}

} // namespace
} // namespace cf
