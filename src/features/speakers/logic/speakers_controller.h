#pragma once

#include <optional>

#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include "platform/state/providers.h"
#endif
#include "features/speakers/logic/speaker_entry.h"
#include "platform/state/state_controller.h"

namespace cf {

// The speakers of the meeting being looked at, shared by the live meeting
// and the finished transcript: whoever loads last decides what it holds.
class SpeakersController final : public StateController<SpeakersViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeakersController)

public:
    SpeakersController();
    ~SpeakersController() override;

    void load(QList<SpeakerEntry> entries);
    // Every entry of that id gets the label (none clears it); an id not
    // listed changes nothing.
    void setLabel(int speakerId, std::optional<QString> label);
};

// Per account: reset at logout and before a new login.
extern const ControllerProvider<SpeakersController> speakersControllerProvider;

} // namespace cf
