/*
 * Test fixture that runs a PostMeetingController against a NiceMock core port and a meeting-state
 * stream the test feeds, both installed in one ProviderContainer. The constructor overrides the
 * port and the stream provider, then gives every mocked call a default answer. noteSave writes
 * into storedNote and noteExport returns it, so a save shows up in later exports. build() pins the
 * clock and routes stats into `stats`; open() also enters the page and settles. Tests push states
 * with emitState and read warnings from the captured log.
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

#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/postmeeting/logic/fake_postmeeting_host.h"
#include "features/postmeeting/logic/postmeeting_controller.h"
#include "features/postmeeting/logic/postmeeting_note_controller.h"
#include "native/api_error.h"
#include "native/generated/mock_confera_api_port.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf::test {

// The code is decoded as Latin-1 and the message as UTF-8; the defaults give a network-style
// failure.
inline ApiError apiError(const char* code = "NETWORK_ERROR", const char* message = "offline")
{
    return ApiError(QString::fromLatin1(code), QString::fromUtf8(message));
}

// Value-initialises the Meeting, so fields other than id, title and status keep their defaults.
inline Meeting meetingRow(const QString& id, const QString& title, MeetingStatus status = MeetingStatus::ended)
{
    Meeting meeting{};
    meeting.id = id;
    meeting.title = title;
    meeting.status = status;
    return meeting;
}

// The page logic over a scripted core port and a meeting-state stream the
// test feeds; every call of the page has a harmless default answer.
class PostMeetingControllerFixture : public testing::Test {
protected:
    // One call to the stats sink; counted is true for logCount and false for log.
    struct StatEvent {
        QString event;
        StatDimensions dimensions;
        bool counted;
    };

    PostMeetingControllerFixture()
    {
        // The mock must be installed before build(), because the page reads it from the container
        // when it is constructed.
        usePort(container, port);
        // Each read of the provider returns a stream of meetingStates, so whatever emitState adds
        // reaches the page.
        container.overrideWith(meetingStateStreamProvider, [this](Ref) { return meetingStates.stream(); });

        using testing::_;
        // Both arguments are ignored: every id and every format gets the current storedNote.
        ON_CALL(*port, noteExport(_, _)).WillByDefault([this](const QString&, const QString&) {
            return ready(storedNote);
        });
        // Writes the content into storedNote, so a later noteExport returns what was just saved.
        ON_CALL(*port, noteSave(_, _)).WillByDefault([this](const QString&, const QString& content) {
            storedNote = content;
            return readyVoid();
        });
        // By default the meeting already has a note and no generation is running.
        ON_CALL(*port, hasNote(_)).WillByDefault([](const QString&) { return ready(true); });
        ON_CALL(*port, isNoteGenerating(_)).WillByDefault([](const QString&) { return ready(false); });
        ON_CALL(*port, listMeetings()).WillByDefault([] { return ready(QList<Meeting>{}); });
        ON_CALL(*port, getNetworkGaps(_)).WillByDefault([](const QString&) { return ready(QList<NetworkGap>{}); });
        ON_CALL(*port, getFinalSegments(_)).WillByDefault([](const QString&) {
            return ready(QList<TranscriptSegment>{});
        });
        ON_CALL(*port, getKeySegments(_)).WillByDefault([](const QString&) { return ready(QList<KeySegment>{}); });
        // The returned note carries the requested id, whatever the style argument.
        ON_CALL(*port, regenerateNote(_, _)).WillByDefault([](const QString& id, const std::optional<SummaryStyle>&) {
            return ready(MeetingNote{id, QStringLiteral("# 会议纪要"), QStringLiteral("actionItems"), 0});
        });
        ON_CALL(*port, shareNote(_, _)).WillByDefault([](const QString&, const QString&) {
            return ready(ShareNoteResponse{QStringLiteral("https://share.confera.invalid/s/tok123secret"),
                                           QStringLiteral("pw9876")});
        });
    }

    ~PostMeetingControllerFixture() override
    {
        // The page is destroyed first, then settle lets queued work finish while the container,
        // port and stream are still alive.
        page.reset();
        settle();
    }

    // Builds the page for `meetingId` without entering it.
    PostMeetingController& build(const QString& meetingId = QStringLiteral("m1"))
    {
        // The clock is set to the same instant on every build, so time-dependent state starts from
        // a fixed point.
        clock.setNow(QDateTime(QDate(2026, 5, 10), QTime(9, 0)));
        PostMeetingStatsSink sink;
        sink.log = [this](const QString& event, const StatDimensions& dims) { stats.push_back({event, dims, false}); };
        sink.logCount = [this](const QString& event, const StatDimensions& dims) {
            stats.push_back({event, dims, true});
        };
        // A new page replaces and destroys any page an earlier build made.
        page = std::make_unique<PostMeetingController>(container, meetingId, host, clock.clock(), sink);
        return *page;
    }

    // Builds, enters and lets the load finish.
    PostMeetingController& open(const QString& meetingId = QStringLiteral("m1"))
    {
        build(meetingId).enter();
        settle();
        return *page;
    }

    // Waits a fixed 20 ms of event-loop time rather than for a condition, so slower work may still
    // be pending afterwards.
    static void settle() { spinFor(std::chrono::milliseconds(20)); }

    void emitState(const QString& id, MeetingStateStatus status, std::optional<QString> message = std::nullopt)
    {
        // The two boolean fields of the state are always false here; only id, status and message
        // vary.
        meetingStates.add(MeetingState{id, status, false, std::move(message), false});
        settle();
    }

    // Reads the note controller from the page's own container, so it is the instance the page
    // uses.
    std::shared_ptr<PostMeetingNoteController> note() { return container.controller(postMeetingNoteControllerProvider); }

    // Keeps only lines of the postmeeting category that begin with WARN, in log order.
    std::vector<QString> warnings() const
    {
        std::vector<QString> out;
        for (const QString& line : log.lines(QStringLiteral("postmeeting"))) {
            if (line.startsWith(QStringLiteral("WARN")))
                out.push_back(line);
        }
        return out;
    }

    LogCapture log;
    // NiceMock lets calls a test does not set up fall back to the defaults above without warnings.
    std::shared_ptr<testing::NiceMock<MockConferaApiPort>> port =
        std::make_shared<testing::NiceMock<MockConferaApiPort>>();
    StreamController<MeetingState> meetingStates;
    // This is what noteExport returns until a test saves or replaces it.
    QString storedNote = QStringLiteral("# 会议纪要\n\n## 要点\n- 上线时间定在下周三");
    FakePostMeetingHost host;
    // Declared after port and meetingStates, so the container is destroyed before them.
    ProviderContainer container;
    FakeClock clock;
    std::vector<StatEvent> stats;
    std::unique_ptr<PostMeetingController> page;
};

} // namespace cf::test
