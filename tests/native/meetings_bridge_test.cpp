// A live meeting through the real bridge and the stand-in core on a manual
// clock: the events arrive after their calls in the contract's order, the
// transcript grows and stops while paused, the list shows the result, and
// refused or failing calls come back as their codes.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <vector>

#include <gmock/gmock.h>

#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

constexpr char kUser[] = "7b1d2c3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e";

// Runs call and returns the code of the ApiError it throws, or "none" if it returns normally.
// Other exceptions pass through.
QString errorCodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ApiError& e) {
        return e.code();
    }
    return QStringLiteral("none");
}

class MeetingsBridgeTest : public testing::Test {
protected:
    // The core's time moves only through advanceCoreClock. Both streams are subscribed before any
    // test call, so the lists record every state and transcript update from the start.
    void SetUp() override
    {
        m_api = test::sharedStandInCore(QString::fromLatin1(kUser)).api;
        ASSERT_TRUE(test::useManualCoreClock(1'765'000'000'000));
        ASSERT_TRUE(test::setCoreSpeedFactor(50));
        // Live transcription runs with the cloud features on.
        runTask(m_api->setCloudFeaturesEnabled(true));
        m_states = m_api->observeMeetingState().listen([this](const MeetingState& s) { m_stateItems.push_back(s); },
                                                       [](std::exception_ptr) {}, [] {});
        m_transcript = m_api->observeTranscript().listen(
            [this](const TranscriptUpdate& u) { m_updates.push_back(u); }, [](std::exception_ptr) {}, [] {});
    }

    // Moves the core's clock and lets its messages arrive.
    void advance(std::int64_t ms)
    {
        ASSERT_TRUE(test::advanceCoreClock(ms));
        // The predicate never holds, so this just runs the event loop for 50 ms and lets pending
        // messages arrive; the result is ignored.
        waitUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    // Searches from index from onward, so states seen before a call do not count. After a resume,
    // for example, the recording state at index 0 is skipped and only a new one ends the wait.
    bool waitForState(MeetingStateStatus status, qsizetype from)
    {
        return waitUntil([&] {
            for (qsizetype i = from; i < m_stateItems.size(); ++i) {
                if (m_stateItems[i].status == status)
                    return true;
            }
            return false;
        });
    }

    std::shared_ptr<ConferaApi> m_api;
    QList<MeetingState> m_stateItems;
    QList<TranscriptUpdate> m_updates;
    StreamSubscription m_states;
    StreamSubscription m_transcript;
};

TEST_F(MeetingsBridgeTest, AMeetingRecordsPausesResumesEndsAndIsListed)
{
    const QString id = runTask(m_api->generateMeetingId());
    EXPECT_EQ(runTask(m_api->meetingStart(id, QStringLiteral("项目周会"), std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt)),
              id);
    ASSERT_TRUE(waitForState(MeetingStateStatus::recording, 0));
    // The first state reports recording with the connection flag true and nothing else set.
    EXPECT_EQ(m_stateItems.front(), (MeetingState{id, MeetingStateStatus::recording, true, std::nullopt, false}));
    EXPECT_TRUE(runTask(m_api->isDriverAlive()));

    advance(20'000);
    std::map<QString, int> finals;
    std::map<QString, QString> drafts;
    // Per segment, nothing may follow its final, and each draft must extend the previous draft's
    // text. map operator[] starts unseen segments at 0 and an empty string.
    for (const TranscriptUpdate& u : m_updates) {
        EXPECT_EQ(finals[u.segmentId], 0) << "nothing after a segment's final";
        if (u.kind == TranscriptKind::final_) {
            ++finals[u.segmentId];
        } else {
            EXPECT_TRUE(u.text.startsWith(drafts[u.segmentId]));
            drafts[u.segmentId] = u.text;
        }
    }
    // Twenty seconds of core time must yield at least two finished segments.
    EXPECT_GE(finals.size(), 2u);

    const qsizetype beforePause = m_stateItems.size();
    runTask(m_api->meetingPause(id));
    ASSERT_TRUE(waitForState(MeetingStateStatus::paused, beforePause));
    EXPECT_FALSE(m_stateItems.back().asrConnected);
    // Lets messages sent before the pause land, so that heard counts all of them.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    const qsizetype heard = m_updates.size();
    advance(30'000);
    EXPECT_EQ(m_updates.size(), heard) << "nothing while paused";
    // Pausing a meeting that is already paused is refused with BAD_REQUEST.
    EXPECT_EQ(errorCodeOf([&] { runTask(m_api->meetingPause(id)); }), QStringLiteral("BAD_REQUEST"));

    const qsizetype beforeResume = m_stateItems.size();
    runTask(m_api->meetingResume(id));
    ASSERT_TRUE(waitForState(MeetingStateStatus::recording, beforeResume));
    EXPECT_TRUE(m_stateItems.back().asrConnected);
    advance(20'000);
    ASSERT_GT(m_updates.size(), heard);
    // heard indexes the first update after resuming and heard - 1 the last one before pausing.
    // Starting less than 5 seconds after that end shows the 30 paused seconds are left out of the
    // timestamps.
    EXPECT_LT(m_updates[heard].startMs, m_updates[heard - 1].endMs + 5'000) << "paused time is left out";

    const qsizetype beforeEnd = m_stateItems.size();
    runTask(m_api->meetingEndFast(id));
    ASSERT_TRUE(waitForState(MeetingStateStatus::ended, beforeEnd));
    // After ending, the driver is gone and the list's first entry is this meeting. The stored
    // final segments must match the count of finals seen live.
    EXPECT_FALSE(runTask(m_api->isDriverAlive()));
    const QList<Meeting> listed = runTask(m_api->listMeetings());
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.front().id, id);
    EXPECT_EQ(listed.front().status, MeetingStatus::ended);
    EXPECT_EQ(listed.front().title, QStringLiteral("项目周会"));
    EXPECT_EQ(static_cast<std::size_t>(runTask(m_api->getFinalSegments(id)).size()),
              static_cast<std::size_t>(std::count_if(m_updates.begin(), m_updates.end(), [](const TranscriptUpdate& u) {
                  return u.kind == TranscriptKind::final_;
              })));
}

TEST_F(MeetingsBridgeTest, RefusedAndFailingCallsComeBackAsTheirCodes)
{
    const auto start = [this](const QString& id) {
        runTask(m_api->meetingStart(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    };
    // Each id is fresh, so a refusal can only come from the malformed id or from the one injected
    // failure.
    EXPECT_EQ(errorCodeOf([&] { start(QStringLiteral("not-a-uuid")); }), QStringLiteral("BAD_REQUEST"));
    for (const char* code : {"NETWORK_ERROR", "ASR_UPSTREAM_FAIL"}) {
        ASSERT_TRUE(test::failNextCoreCalls("meetingStart", 1, code));
        // failNextCoreCalls is scoped to meetingStart, so the generateMeetingId call inside the
        // lambda does not use up the injected failure.
        EXPECT_EQ(errorCodeOf([&] { start(runTask(m_api->generateMeetingId())); }), QString::fromLatin1(code));
    }
    const QString live = runTask(m_api->generateMeetingId());
    start(live);
    const QString other = runTask(m_api->generateMeetingId());
    // While live is running, starting another meeting is refused as busy.
    EXPECT_EQ(errorCodeOf([&] { start(other); }), QStringLiteral("ASR_SESSION_BUSY"));
    // The disconnect is set for 2 seconds and the clock moves 3, so one state with a dropped
    // connection and a message must follow.
    ASSERT_TRUE(test::disconnectMeetingAt(2'000));
    const qsizetype before = m_stateItems.size();
    advance(3'000);
    ASSERT_TRUE(waitUntil([&] { return m_stateItems.size() > before; }));
    EXPECT_EQ(m_stateItems[before].asrConnected, false);
    EXPECT_TRUE(m_stateItems[before].message.has_value());
    // Reconnecting adds a connected state, and the single disconnect is counted as one network gap
    // once the meeting ends.
    runTask(m_api->reconnectNow(live));
    ASSERT_TRUE(waitUntil([&] { return m_stateItems.size() > before + 1; }));
    EXPECT_TRUE(m_stateItems.back().asrConnected);
    runTask(m_api->meetingEndFast(live));
    EXPECT_EQ(runTask(m_api->getNetworkGaps(live)).size(), 1);
    // An ended meeting keeps its id, so starting it again conflicts; after deletion it has no
    // segments.
    EXPECT_EQ(errorCodeOf([&] { start(live); }), QStringLiteral("MEETING_ID_CONFLICT"));
    runTask(m_api->deleteMeeting(live));
    EXPECT_TRUE(runTask(m_api->getFinalSegments(live)).isEmpty());
}

} // namespace
} // namespace cf
