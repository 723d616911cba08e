// The naming panel's logic over a scripted core: loading a meeting's
// speakers into the shared controller, naming and un-naming one, failures,
// and answers that arrive after the panel has gone.

#include "features/speakers/logic/speaker_label_controller.h"

#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/speakers/logic/speakers_controller.h"
#include "native/api_error.h"
#include "native/generated/mock_transcript_port.h"
#include "support/completed_task.h"

namespace cf {
namespace {

using test::completed;
using test::Gate;
using test::GateAwaiter;
using test::ready;
using test::readyVoid;
using testing::_;
using testing::Eq;
using testing::Optional;

// Every scripted port call expects this id, so a request for any other meeting fails the strict
// mock.
const QString kMeeting = QStringLiteral("m-1");

// The co_return makes this a coroutine, so the throw reaches the controller through the awaited
// task rather than from the call itself.
QCoro::Task<QList<Speaker>> offlineSpeakers()
{
    throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    co_return {};
}

QCoro::Task<void> offlineLabel()
{
    throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    co_return;
}

// Holds the reply until the test releases the gate. The shared pointer keeps the gate alive for
// this suspended coroutine even after the test drops its own handle.
QCoro::Task<QList<Speaker>> gatedSpeakers(std::shared_ptr<Gate> gate, QList<Speaker> speakers)
{
    co_await GateAwaiter{*gate};
    co_return speakers;
}

class SpeakerLabelControllerTest : public testing::Test {
protected:
    // Reads what the shared SpeakersController holds, which is where the label controller writes
    // its results.
    QList<SpeakerEntry> shown() const { return m_speakers->state().speakers; }

    test::LogCapture m_log;
    // StrictMock makes any port call without a matching EXPECT_CALL fail the test.
    std::shared_ptr<testing::StrictMock<MockTranscriptPort>> m_port =
        std::make_shared<testing::StrictMock<MockTranscriptPort>>();
    // Shared rather than owned by the label controller, so it still exists for shown() after
    // m_controller is reset in the last test.
    std::shared_ptr<SpeakersController> m_speakers = std::make_shared<SpeakersController>();
    std::unique_ptr<SpeakerLabelController> m_controller = std::make_unique<SpeakerLabelController>(
        std::make_shared<SpeakerService>(m_port), m_speakers, kMeeting);
};

TEST_F(SpeakerLabelControllerTest, LoadingReplacesTheSpeakersAndAFailureLeavesNone)
{
    // A leftover entry with id 9 is preloaded, so the first load must replace the list rather than
    // merge into it.
    m_speakers->load({SpeakerEntry{9, QStringLiteral("旧会议")}});
    EXPECT_CALL(*m_port, getSpeakers(kMeeting)).WillOnce([] {
        return ready(QList<Speaker>{{1, kMeeting, QStringLiteral("王总")}, {2, kMeeting, std::nullopt}});
    });
    completed(m_controller->load());
    EXPECT_EQ(shown(), (QList<SpeakerEntry>{{1, QStringLiteral("王总")}, {2, std::nullopt}}));

    // The second load fails. The list {1, 2} from the first load is cleared rather than kept.
    EXPECT_CALL(*m_port, getSpeakers(kMeeting)).WillOnce([] { return offlineSpeakers(); });
    completed(m_controller->load());
    EXPECT_TRUE(shown().isEmpty());
    // Only lines tagged "speaker" are checked, and the most recent one must name the error code.
    const std::vector<QString> lines = m_log.lines(QStringLiteral("speaker"));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().contains(QStringLiteral("postmeeting load speakers failed: NETWORK_ERROR")))
        << lines.back().toStdString();
}

TEST_F(SpeakerLabelControllerTest, ANameIsStoredTrimmedABlankOneRemovesItAndAFailureChangesNothing)
{
    m_speakers->load({{1, std::nullopt}, {2, QStringLiteral("小明")}});

    EXPECT_CALL(*m_port, speakerLabel(kMeeting, 1u, Optional(Eq(QStringLiteral("王总"))))).WillOnce([] {
        return readyVoid();
    });
    // The matcher above only accepts "王总", so the field must be trimmed before it reaches the
    // port. Success is ok=true with an empty message.
    EXPECT_EQ(completed(m_controller->save(1, QStringLiteral("  王总 "))), (SpeakerLabelOutcome{true, {}}));
    EXPECT_EQ(shown().first().label, QStringLiteral("王总"));

    // Three spaces trim to nothing, so the label is sent as nullopt and the entry loses its name.
    EXPECT_CALL(*m_port, speakerLabel(kMeeting, 2u, Eq(std::nullopt))).WillOnce([] { return readyVoid(); });
    EXPECT_TRUE(completed(m_controller->save(2, QStringLiteral("   "))).ok);
    EXPECT_EQ(shown().last().label, std::nullopt);

    EXPECT_CALL(*m_port, speakerLabel(kMeeting, 1u, Eq(std::nullopt))).WillOnce([] { return offlineLabel(); });
    // Deleting also sends nullopt. When the port throws, the outcome carries a user-facing text
    // for NETWORK_ERROR, and the stored "王总" stays.
    const SpeakerLabelOutcome failed = completed(m_controller->deleteLabel(1));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, QStringLiteral("网络连接失败，请检查网络后重试"));
    EXPECT_EQ(shown().first().label, QStringLiteral("王总"));

    // A speaker not identified yet is never put to the core.
    EXPECT_CALL(*m_port, speakerLabel(_, _, _)).Times(0);
    // The -1 id is refused before the port, which Times(0) above checks.
    EXPECT_FALSE(completed(m_controller->save(-1, QStringLiteral("某人"))).ok);
}

TEST_F(SpeakerLabelControllerTest, AnAnswerAfterThePanelHasGoneIsDropped)
{
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(*m_port, getSpeakers(kMeeting)).WillOnce([gate] {
        return gatedSpeakers(gate, QList<Speaker>{{1, kMeeting, std::nullopt}});
    });
    bool done = false;
    // The lambda coroutine awaits load() and sets the flag. The reference to the local done stays
    // valid because driver lives in the same scope.
    QCoro::Task<void> driver = [](QCoro::Task<void> task, bool& flag) -> QCoro::Task<void> {
        co_await std::move(task);
        flag = true;
    }(m_controller->load(), done);
    // The controller is destroyed while load() is still suspended at the gate.
    m_controller.reset();
    gate->release();
    // The load task still runs to its end once released.
    EXPECT_TRUE(done);
    // The speaker delivered after the controller was gone is never written into the shared state.
    EXPECT_TRUE(shown().isEmpty());
}

} // namespace
} // namespace cf
