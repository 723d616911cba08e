#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/transcript_port.h"
#include "platform/state/providers.h"

namespace cf {

// The core's two speaker calls; neither throws.
class SpeakerService final {
public:
    explicit SpeakerService(std::shared_ptr<const TranscriptPort> port);

    // The meeting's speakers in the core's order.
    QCoro::Task<Result<QList<Speaker>>> get(QString meetingId) const;
    // Sets the name, or clears it when label is none. A negative id (the
    // speaker not identified yet) is no speaker the core can name: it fails
    // without asking the core.
    QCoro::Task<Result<void>> label(QString meetingId, int speakerId, std::optional<QString> label) const;

private:
    std::shared_ptr<const TranscriptPort> m_port;
};

extern const Provider<std::shared_ptr<const SpeakerService>> speakerServiceProvider;

} // namespace cf
