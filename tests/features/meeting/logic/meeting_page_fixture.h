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
#include "core/consent/sensitive_consent_service.h"
#include "core/consent/start_gate.h"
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
#include "native/generated/mock_account_port.h"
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
    MeetingPageFixture();
    ~MeetingPageFixture() override;

    // Builds the page for `entry`; its state is recorded at every change.
    MeetingPageController& page(MeetingEntry entry);

    // Checks and forgets what the test expected of the ports so far.
    void verifyAndClearPorts();

    // Lets spawned work, queued stream items and lock hand-overs run.
    static void settle();

    std::shared_ptr<MeetingController> meeting();
    std::shared_ptr<TranscriptController> transcript();

    void emitState(std::optional<QString> id, MeetingStateStatus status, bool persistFailed = false);

    std::vector<QString> statusTexts() const;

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
    // No sensitive-data consent on record: a start with the cloud shows the notice.
    std::shared_ptr<testing::NiceMock<MockAccountPort>> accountPort = scripted<MockAccountPort>();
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
