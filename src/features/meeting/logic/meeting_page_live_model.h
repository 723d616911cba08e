#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "platform/state/state_controller.h"

namespace cf {

class ProviderContainer;

// What the meeting page draws of the live meeting besides its own state:
// the session's flags and when the current recording started.
struct MeetingPageLiveValues {
    bool isRecording = false;
    bool isMeetingPaused = false;
    bool isMicMuted = false;
    std::optional<QString> degradedMessage;
    // Unknown until the meetings list or a recovery tells it.
    std::optional<qint64> startedAtMs;

    bool operator==(const MeetingPageLiveValues&) const = default;
};

// The live meeting as the meeting page draws it and acts on it; the page
// hands it to its view beside the controller. The session is per account,
// so a logout or login brings a new one: the values follow the new one and
// every action reaches the one current at the time.
class MeetingPageLiveModel final : public StateController<MeetingPageLiveValues> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPageLiveModel)

public:
    // Follows the live meeting of `container`, which outlives every screen,
    // for as long as this lives.
    explicit MeetingPageLiveModel(ProviderContainer& container, QObject* parent = nullptr);
    ~MeetingPageLiveModel() override;

    // The starting view's "取消": the start or resume in flight stops at
    // its next step.
    void cancelTransition();
    // The outcome shows in the values (the button, the degraded bar); there
    // is nothing else to report.
    QCoro::Task<void> toggleMicMute();
    QCoro::Task<void> reconnectNow();

private:
    void refresh();

    ProviderContainer& m_container;
};

// The live meeting of `container` as the meeting page shows it.
std::unique_ptr<MeetingPageLiveModel> composeMeetingPageLiveModel(ProviderContainer& container);

} // namespace cf
