#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/speakers/ui/speaker_name_texts.h"

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

class QVBoxLayout;

namespace cf {

class SpeakerLabelController;
class SpeakerNameText;

// The naming panel of a finished meeting's transcript: loads the meeting's
// speakers through `controller` once it is shown, then lets the user name
// each one or remove a name. It touches nothing but that controller.
class SpeakerLabelPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeakerLabelPanel)

public:
    SpeakerLabelPanel(std::unique_ptr<SpeakerLabelController> controller, QWidget* parent = nullptr);
    ~SpeakerLabelPanel() override;

    QString meetingId() const;

    // Each completes when the core has answered; an answer arriving after
    // the panel has gone is dropped.
    QCoro::Task<void> load();
    QCoro::Task<void> save(int speakerId);
    QCoro::Task<void> deleteLabel(int speakerId);

    // The name field's text of a listed speaker; null when it has none.
    SpeakerNameText* nameText(int speakerId) const;

private:
    void render();
    void releaseUnlisted();

    std::unique_ptr<SpeakerLabelController> m_controller;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_body;
    SpeakerNameTexts m_nameTexts{this};
};

} // namespace cf
