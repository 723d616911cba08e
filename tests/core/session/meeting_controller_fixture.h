/*
 * Test helpers for the meeting controller: coroutines that stay suspended until a Gate is
 * released, a shortcut for a core call that fails, and a fixture that builds the controller
 * through a ProviderContainer. The fixture's overrides back the meeting service with strict mock
 * ports, replace the meeting-state stream with a StreamController the test feeds, and replace the
 * root notice with a recorder. Tests act through controller(), read the view through state(), and
 * inspect m_notices afterwards. Because the mocks are strict, any port call a test has not
 * expected fails that test.
 */
#pragma once

#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "core/session/root_notice.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"

namespace cf::test {

// A void task that completes only when the gate is released. Tests use it to hold a core call open
// at a chosen point.
inline QCoro::Task<void> gated(Gate& gate)
{
    co_await GateAwaiter{gate};
}

template <typename T>
QCoro::Task<T> gatedValue(Gate& gate, T value)
{
    co_await GateAwaiter{gate};
    co_return value;
}

// A core call that fails with an ApiError carrying the given string code and the message
// "rejected". The code defaults to BAD_REQUEST.
inline QCoro::Task<void> rejected(QString code = QStringLiteral("BAD_REQUEST"))
{
    return failingVoid(ApiError(std::move(code), QStringLiteral("rejected")));
}

// A meeting controller from its provider, over a scripted meetings port and
// a meeting-state stream the test feeds.
class MeetingControllerFixture : public testing::Test {
protected:
    MeetingControllerFixture()
    {
        // The constructor runs before the test body, so these overrides are in place before any
        // test first reads a provider.
        m_container.overrideWith(meetingServiceProvider, [this](Ref) -> std::shared_ptr<const MeetingService> {
            return std::make_shared<MeetingService>(m_meetings, m_transcript, m_notes);
        });
        m_container.overrideWith(meetingStateStreamProvider, [this](Ref) { return m_events.stream(); });
        m_container.overrideWith(rootInfoNoticeProvider, [this](Ref) -> RootInfoNotice {
            // Records the message together with the controller's state at the moment of the
            // request, so tests can tell whether the notice came before or after the state
            // changed. It answers with m_hostMounted.
            return [this](const QString& message) {
                m_notices.push_back({message, controller()->state()});
                return m_hostMounted;
            };
        });
    }

    // Looked up in the container on every call instead of being cached by the fixture.
    std::shared_ptr<MeetingController> controller() { return m_container.controller(meetingControllerProvider); }
    MeetingViewState state() { return m_container.read(meetingControllerProvider); }

    struct Notice {
        QString message;
        // The state when the snack bar was asked for.
        MeetingViewState stateThen;
    };

    std::shared_ptr<testing::StrictMock<MockMeetingsPort>> m_meetings =
        std::make_shared<testing::StrictMock<MockMeetingsPort>>();
    std::shared_ptr<testing::StrictMock<MockTranscriptPort>> m_transcript =
        std::make_shared<testing::StrictMock<MockTranscriptPort>>();
    std::shared_ptr<testing::StrictMock<MockNotesPort>> m_notes = std::make_shared<testing::StrictMock<MockNotesPort>>();
    StreamController<MeetingState> m_events;
    std::vector<Notice> m_notices;
    // When a test sets this to false, the notice callback answers as if no root host were mounted.
    bool m_hostMounted = true;
    // Declared last, so it is destroyed first, before the mocks, the stream and the notices that
    // its override lambdas reach through this.
    ProviderContainer m_container;
};

} // namespace cf::test
