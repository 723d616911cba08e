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

#include "core/config/config_service.h"
#include "core/log_capture.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "core/services/transcript_service.h"
#include "core/session/meeting_controller.h"
#include "core/session/root_notice.h"
#include "core/transcript/transcript_controller.h"
#include "features/meeting/logic/fake_meeting_page_host.h"
#include "features/meeting/logic/meeting_page_controller.h"
#include "features/meeting/logic/meeting_start_service.h"
#include "features/preparation/logic/material_service.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/terms/logic/hotword_service.h"
#include "native/api_error.h"
#include "native/generated/mock_hotwords_port.h"
#include "native/generated/mock_materials_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf::test {

inline ApiError apiError(const char* code = "NETWORK_ERROR", const char* message = "offline")
{
    return ApiError(QString::fromLatin1(code), QString::fromUtf8(message));
}

// The page's controller over the services of scripted meetings,
// transcript, hotwords, materials and settings ports and two core streams
// the test feeds; every call the flows make has a harmless default answer.
class MeetingPageFixture : public testing::Test {
protected:
    MeetingPageFixture()
    {
        container.overrideWith(meetingServiceProvider, [this](Ref) -> std::shared_ptr<const MeetingService> {
            return std::make_shared<MeetingService>(meetingsPort, transcriptPort, nullptr);
        });
        container.overrideWith(configServiceProvider, [this](Ref) -> std::shared_ptr<const ConfigService> {
            return std::make_shared<ConfigService>(settingsPort);
        });
        container.overrideWith(hotwordServiceProvider, [this](Ref ref) -> std::shared_ptr<const HotwordService> {
            return std::make_shared<HotwordService>(hotwordsPort, nullptr, ref.watch(configServiceProvider));
        });
        container.overrideWith(speakerServiceProvider, [this](Ref) -> std::shared_ptr<const SpeakerService> {
            return std::make_shared<SpeakerService>(transcriptPort);
        });
        container.overrideWith(materialServiceProvider, [this](Ref) -> std::shared_ptr<const MaterialService> {
            return std::make_shared<MaterialService>(materialsPort);
        });
        container.overrideWith(meetingStartServiceProvider, [this](Ref) -> std::shared_ptr<const MeetingStartService> {
            return std::make_shared<MeetingStartService>(settingsPort);
        });
        container.overrideWith(transcriptServiceProvider, [this](Ref) -> std::shared_ptr<const TranscriptService> {
            return std::make_shared<TranscriptService>(meetingsPort, transcriptPort);
        });
        container.overrideWith(meetingStateStreamProvider, [this](Ref) { return meetingStates.stream(); });
        container.overrideWith(transcriptStreamProvider, [this](Ref) { return transcriptUpdates.stream(); });
        container.overrideWith(rootInfoNoticeProvider,
                               [](Ref) -> RootInfoNotice { return [](const QString&) { return true; }; });

        using testing::_;
        ON_CALL(*settingsPort, getWorkBackground()).WillByDefault([this] { return ready(workTerms); });
        ON_CALL(*settingsPort, cloudFeaturesEnabled()).WillByDefault([] { return ready(true); });
        ON_CALL(*meetingsPort, generateMeetingId()).WillByDefault([] { return ready(QStringLiteral("new-id")); });
        ON_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _))
            .WillByDefault([](const QString& id, const auto&, const auto&, const auto&, const auto&, const auto&) {
                return ready(id);
            });
        ON_CALL(*meetingsPort, markMeetingAborted(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*hotwordsPort, hotwordExtract(_, _)).WillByDefault([](const QString&, bool) { return ready(QList<Hotword>{}); });
        ON_CALL(*hotwordsPort, createPhrases(_, _)).WillByDefault([](const QList<Hotword>&, const QString&) {
            return ready(PhrasesResponse{QStringLiteral("phrase-1"), true});
        });
        ON_CALL(*materialsPort, deletePreMeetingMaterials(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*materialsPort, insertPreMeetingMaterials(_, _))
            .WillByDefault([](const QString&, const QList<PreMeetingMaterialInput>&) {
                return ready(MaterialPersistSummary{0, 0});
            });
        ON_CALL(*transcriptPort, getFinalSegments(_)).WillByDefault([](const QString&) {
            return ready(QList<TranscriptSegment>{});
        });
        ON_CALL(*transcriptPort, getKeySegments(_)).WillByDefault([](const QString&) { return ready(QList<KeySegment>{}); });
        ON_CALL(*transcriptPort, getSpeakers(_)).WillByDefault([](const QString&) { return ready(QList<Speaker>{}); });
        ON_CALL(*meetingsPort, isDriverAlive()).WillByDefault([] { return ready(true); });
        ON_CALL(*meetingsPort, meetingResume(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*meetingsPort, meetingPause(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*meetingsPort, meetingEndFast(_)).WillByDefault([](const QString&) { return readyVoid(); });
        ON_CALL(*meetingsPort, listMeetings()).WillByDefault([] { return ready(QList<Meeting>{}); });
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

    // Checks and forgets what the test expected of the ports so far.
    void verifyAndClearPorts()
    {
        testing::Mock::VerifyAndClearExpectations(meetingsPort.get());
        testing::Mock::VerifyAndClearExpectations(transcriptPort.get());
        testing::Mock::VerifyAndClearExpectations(hotwordsPort.get());
        testing::Mock::VerifyAndClearExpectations(materialsPort.get());
        testing::Mock::VerifyAndClearExpectations(settingsPort.get());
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
    template <typename Port>
    static std::shared_ptr<testing::NiceMock<Port>> scripted()
    {
        return std::make_shared<testing::NiceMock<Port>>();
    }

    std::shared_ptr<testing::NiceMock<MockMeetingsPort>> meetingsPort = scripted<MockMeetingsPort>();
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> transcriptPort = scripted<MockTranscriptPort>();
    std::shared_ptr<testing::NiceMock<MockHotwordsPort>> hotwordsPort = scripted<MockHotwordsPort>();
    std::shared_ptr<testing::NiceMock<MockMaterialsPort>> materialsPort = scripted<MockMaterialsPort>();
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> settingsPort = scripted<MockSettingsPort>();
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
