#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/session/meeting_controller.h"
#include "core/session/root_notice.h"
#include "core/transcript/transcript_controller.h"
#include "features/meeting/logic/fake_meeting_page_host.h"
#include "features/meeting/logic/meeting_page_controller.h"
#include "native/api_error.h"
#include "native/generated/mock_confera_api_port.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf::test {

inline ApiError apiError(const char* code = "NETWORK_ERROR", const char* message = "offline")
{
    return ApiError(QString::fromLatin1(code), QString::fromUtf8(message));
}

// The page logic over a scripted core port and two core streams the test
// feeds; every call the flows make has a harmless default answer.
class MeetingPageFixture : public testing::Test {
protected:
    MeetingPageFixture()
    {
        usePort(container, port);
        container.overrideWith(meetingStateStreamProvider, [this](Ref) { return meetingStates.stream(); });
        container.overrideWith(transcriptStreamProvider, [this](Ref) { return transcriptUpdates.stream(); });
        container.overrideWith(rootInfoNoticeProvider,
                               [](Ref) -> RootInfoNotice { return [](const QString&) { return true; }; });

        using testing::_;
        ON_CALL(*port, getWorkBackground()).WillByDefault([this] { return ready(workTerms); });
        ON_CALL(*port, cloudFeaturesEnabled()).WillByDefault([] { return ready(true); });
        ON_CALL(*port, generateMeetingId()).WillByDefault([] { return ready(QStringLiteral("new-id")); });
        ON_CALL(*port, meetingStart(_, _, _, _, _, _))
            .WillByDefault([](const QString& id, const auto&, const auto&, const auto&, const auto&, const auto&) {
                return ready(id);
            });
        ON_CALL(*port, markMeetingAborted(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*port, hotwordExtract(_, _)).WillByDefault([](const QString&, bool) { return ready(QList<Hotword>{}); });
        ON_CALL(*port, createPhrases(_, _)).WillByDefault([](const QList<Hotword>&, const QString&) {
            return ready(PhrasesResponse{QStringLiteral("phrase-1"), true});
        });
        ON_CALL(*port, deletePreMeetingMaterials(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*port, insertPreMeetingMaterials(_, _))
            .WillByDefault([](const QString&, const QList<PreMeetingMaterialInput>&) {
                return ready(MaterialPersistSummary{0, 0});
            });
        ON_CALL(*port, getFinalSegments(_)).WillByDefault([](const QString&) {
            return ready(QList<TranscriptSegment>{});
        });
        ON_CALL(*port, getKeySegments(_)).WillByDefault([](const QString&) { return ready(QList<KeySegment>{}); });
        ON_CALL(*port, getSpeakers(_)).WillByDefault([](const QString&) { return ready(QList<Speaker>{}); });
        ON_CALL(*port, isDriverAlive()).WillByDefault([] { return ready(true); });
        ON_CALL(*port, meetingResume(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*port, meetingPause(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*port, meetingEndFast(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*port, listMeetings()).WillByDefault([] { return ready(QList<Meeting>{}); });
    }

    ~MeetingPageFixture() override
    {
        logic.reset();
        settle();
    }

    // Builds the page for `entry`; its state is recorded at every change.
    MeetingPageController& page(MeetingEntry entry)
    {
        logic = std::make_unique<MeetingPageController>(container, std::move(entry), host, clock.clock());
        QObject::connect(logic.get(), &MeetingPageController::stateChanged,
                         [this] { states.push_back(logic->state()); });
        return *logic;
    }

    // Lets spawned work, queued stream items and lock hand-overs run.
    static void settle() { spinFor(std::chrono::milliseconds(20)); }

    std::shared_ptr<MeetingController> meeting() { return container.controller(meetingControllerProvider); }
    std::shared_ptr<TranscriptController> transcript() { return container.controller(transcriptControllerProvider); }

    void emitState(std::optional<QString> id, MeetingStateStatus status, bool persistFailed = false)
    {
        meetingStates.add(MeetingState{std::move(id), status, status == MeetingStateStatus::recording, std::nullopt,
                                       persistFailed});
        settle();
    }

    std::vector<QString> statusTexts() const
    {
        std::vector<QString> out;
        for (const MeetingPageViewState& s : states) {
            if (s.starting && (out.empty() || out.back() != s.statusText))
                out.push_back(s.statusText);
        }
        return out;
    }

    LogCapture log;
    std::shared_ptr<testing::NiceMock<MockConferaApiPort>> port =
        std::make_shared<testing::NiceMock<MockConferaApiPort>>();
    StreamController<MeetingState> meetingStates;
    StreamController<TranscriptUpdate> transcriptUpdates;
    std::optional<QList<QString>> workTerms;
    FakeClock clock = [] {
        FakeClock fake;
        fake.setNow(QDateTime(QDate(2026, 5, 10), QTime(9, 0)));
        return fake;
    }();
    FakeMeetingPageHost host;
    ProviderContainer container;
    std::unique_ptr<MeetingPageController> logic;
    std::vector<MeetingPageViewState> states;
};

} // namespace cf::test
