/*
 * Composes the post-meeting page controller under test from a provider container. Its note,
 * meeting, transcript and config services are built over shared NiceMock ports, and its
 * meeting-state stream is one the test feeds. The constructor gives the note, meeting, transcript
 * and settings calls default answers that resolve at once; noteSave writes into storedNote and
 * noteExport reads it back, so a saved note is what the next export returns. A test calls build to
 * compose the page, or open to also enter it and let the load settle. emitState pushes a state and
 * settles, stats records each sink call, and the destructor drops the page before a final settle.
 */
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/config/config_service.h"
#include "core/log_capture.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "features/postmeeting/logic/fake_postmeeting_page_host.h"
#include "features/postmeeting/logic/note_service.h"
#include "features/postmeeting/logic/postmeeting_controller.h"
#include "features/postmeeting/logic/postmeeting_page_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"
#include "native/generated/mock_settings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf::test {

// The defaults describe a network failure, so a test that needs only some failure can call this
// with no arguments; the code is read as Latin-1 and the message as UTF-8.
inline ApiError apiError(const char* code = "NETWORK_ERROR", const char* message = "offline")
{
    return ApiError(QString::fromLatin1(code), QString::fromUtf8(message));
}

// Every other Meeting field is value-initialised, so rows differ only in id, title and status, and
// status defaults to ended.
inline Meeting meetingRow(const QString& id, const QString& title, MeetingStatus status = MeetingStatus::ended)
{
    Meeting meeting{};
    meeting.id = id;
    meeting.title = title;
    meeting.status = status;
    return meeting;
}

// The scripted core areas the page reaches through its services.
struct PostMeetingPorts {
    // These are references into mocks owned by the fixture's shared pointers, so a
    // PostMeetingPorts must not outlive the fixture that made it.
    testing::NiceMock<MockNotesPort>& notes;
    testing::NiceMock<MockMeetingsPort>& meetings;
    testing::NiceMock<MockTranscriptPort>& transcript;
};

// The page logic over scripted core areas and a meeting-state stream the
// test feeds; every call of the page has a harmless default answer.
class PostMeetingControllerFixture : public testing::Test {
protected:
    // One sink call: counted is true when it arrived through logCount and false when it arrived
    // through log.
    struct StatEvent {
        QString event;
        StatDimensions dimensions;
        bool counted;
    };

    PostMeetingControllerFixture()
    {
        // Each factory captures this and hands the service the fixture's shared mock pointers, so
        // expectations set on notes, meetings, transcript or settingsPort apply to whatever the
        // page resolves from the container.
        container.overrideWith(noteServiceProvider,
                               [this](Ref) { return std::make_shared<const NoteService>(notes); });
        container.overrideWith(meetingServiceProvider, [this](Ref) {
            return std::make_shared<const MeetingService>(meetings, transcript, notes);
        });
        container.overrideWith(postMeetingTranscriptServiceProvider, [this](Ref) {
            return std::make_shared<const PostMeetingTranscriptService>(transcript);
        });
        container.overrideWith(configServiceProvider,
                               [this](Ref) { return std::make_shared<const ConfigService>(settingsPort); });
        // States added to meetingStates, through emitState or directly, reach the page through
        // this stream.
        container.overrideWith(meetingStateStreamProvider, [this](Ref) { return meetingStates.stream(); });

        using testing::_;
        // The export answers whatever storedNote holds at call time rather than a fixed copy, so
        // it reflects any save made earlier in the test.
        ON_CALL(*notes, noteExport(_, _)).WillByDefault([this](const QString&, const QString&) {
            return ready(storedNote);
        });
        ON_CALL(*notes, noteSave(_, _)).WillByDefault([this](const QString&, const QString& content) {
            storedNote = content;
            return readyVoid();
        });
        // With these defaults the note exists and is not generating, no meetings are listed and
        // there are no gaps or segments: a loaded page with nothing importing.
        ON_CALL(*notes, hasNote(_)).WillByDefault([](const QString&) { return ready(true); });
        ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](const QString&) { return ready(false); });
        ON_CALL(*meetings, listMeetings()).WillByDefault([] { return ready(QList<Meeting>{}); });
        ON_CALL(*transcript, getNetworkGaps(_)).WillByDefault([](const QString&) { return ready(QList<NetworkGap>{}); });
        ON_CALL(*transcript, getFinalSegments(_)).WillByDefault([](const QString&) {
            return ready(QList<TranscriptSegment>{});
        });
        ON_CALL(*transcript, getKeySegments(_)).WillByDefault([](const QString&) { return ready(QList<KeySegment>{}); });
        // The regenerated note keeps the requested id, so a test can check that the right meeting
        // was regenerated.
        ON_CALL(*notes, regenerateNote(_, _)).WillByDefault([](const QString& id, const std::optional<SummaryStyle>&) {
            return ready(MeetingNote{id, QStringLiteral("# 会议纪要"), QStringLiteral("actionItems"), 0});
        });
        // An empty optional means no stored setting, so config reads fall back to whatever default
        // ConfigService uses.
        ON_CALL(*settingsPort, configGet(_)).WillByDefault([](const QString&) {
            return ready(std::optional<QString>());
        });
        ON_CALL(*notes, shareNote(_, _)).WillByDefault([](const QString&, const QString&) {
            return ready(ShareNoteResponse{QStringLiteral("https://share.confera.invalid/s/tok123secret"),
                                           QStringLiteral("pw9876")});
        });
    }

    // The page is reset before settle so that work it left queued can run while the mocks and
    // container still exist.
    ~PostMeetingControllerFixture() override
    {
        page.reset();
        settle();
    }

    // Builds the page for `meetingId` without entering it.
    PostMeetingPageController& build(const QString& meetingId = QStringLiteral("m1"))
    {
        // The clock is set on every build, so timestamps the page derives stay the same from run
        // to run.
        clock.setNow(QDateTime(QDate(2026, 5, 10), QTime(9, 0)));
        PostMeetingStatsSink sink;
        // Both sink entries append to stats in call order; only the counted flag tells the two
        // kinds apart.
        sink.log = [this](const QString& event, const StatDimensions& dims) { stats.push_back({event, dims, false}); };
        sink.logCount = [this](const QString& event, const StatDimensions& dims) {
            stats.push_back({event, dims, true});
        };
        // Assigning here destroys any page an earlier build made.
        page = composePostMeetingPageController(container, meetingId, host, clock.clock(), sink);
        return *page;
    }

    // Builds, enters and lets the load finish.
    PostMeetingPageController& open(const QString& meetingId = QStringLiteral("m1"))
    {
        // enter starts the load, and settle gives its ready tasks time to finish before the test
        // inspects the page or host.
        build(meetingId).enter();
        settle();
        return *page;
    }

    // Queued work gets 20 ms through spinFor; open, emitState and the destructor call it, but
    // build does not.
    static void settle() { spinFor(std::chrono::milliseconds(20)); }

    void emitState(const QString& id, MeetingStateStatus status, std::optional<QString> message = std::nullopt)
    {
        // The two flags of MeetingState other than id, status and message are always false here.
        meetingStates.add(MeetingState{id, status, false, std::move(message), false});
        settle();
    }

    // The note controller is resolved from the same container, so it shares the page's overridden
    // services.
    std::shared_ptr<PostMeetingController> note() { return container.controller(postMeetingControllerProvider); }

    // Only warnings logged under the postmeeting category are returned.
    std::vector<QString> warnings() const { return log.warnings(QStringLiteral("postmeeting")); }

    LogCapture log;
    PostMeetingPorts ports() { return PostMeetingPorts{*notes, *meetings, *transcript}; }

    std::shared_ptr<testing::NiceMock<MockNotesPort>> notes = std::make_shared<testing::NiceMock<MockNotesPort>>();
    std::shared_ptr<testing::NiceMock<MockMeetingsPort>> meetings =
        std::make_shared<testing::NiceMock<MockMeetingsPort>>();
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> transcript =
        std::make_shared<testing::NiceMock<MockTranscriptPort>>();
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> settingsPort =
        std::make_shared<testing::NiceMock<MockSettingsPort>>();
    StreamController<MeetingState> meetingStates;
    // This is the initial Markdown note that noteExport returns; a test may overwrite it before
    // open.
    QString storedNote = QStringLiteral("# 会议纪要\n\n## 要点\n- 上线时间定在下周三");
    FakePostMeetingPageHost host;
    ProviderContainer container;
    FakeClock clock;
    std::vector<StatEvent> stats;
    std::unique_ptr<PostMeetingPageController> page;
};

} // namespace cf::test
