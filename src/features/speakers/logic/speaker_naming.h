#pragma once

#include <optional>

#include <QObject>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "core/errors/result.h"

namespace cf {

// What naming a speaker tells the user; ok without a text on success.
struct SpeakerLabelOutcome {
    bool ok = false;
    // The error's text for the user.
    QString message;

    bool operator==(const SpeakerLabelOutcome&) const = default;
};

// Naming a meeting's speakers as every screen that names them does it:
// the name goes to the core, and once the core has stored it the speakers'
// state takes it. A screen's naming says which meeting it lists now, how
// the name reaches the core and where the stored name goes.
class SpeakerNaming : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeakerNaming)

public:
    ~SpeakerNaming() override;

    // The name field's text: a blank one removes the name. A speaker not
    // identified yet is not asked for.
    QCoro::Task<SpeakerLabelOutcome> save(int speakerId, QString fieldText);
    QCoro::Task<SpeakerLabelOutcome> deleteLabel(int speakerId);

protected:
    explicit SpeakerNaming(QObject* parent = nullptr);

    // The meeting whose speakers are listed now; none while there is none.
    virtual std::optional<QString> listedMeeting() const = 0;
    // Stores the name (none removes it) in the core. The task must not need
    // this object once it has started.
    virtual QCoro::Task<Result<void>> storeLabel(QString meetingId, int speakerId,
                                                 std::optional<QString> label) = 0;
    // The core has stored the name of a speaker of the meeting listed now.
    virtual void labelStored(int speakerId, const std::optional<QString>& label) = 0;

private:
    QCoro::Task<SpeakerLabelOutcome> name(int speakerId, std::optional<QString> label);
};

} // namespace cf
