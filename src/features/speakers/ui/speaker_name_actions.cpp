/*
 * Carries out the save and delete shared by naming screens: each awaits the naming service, checks
 * through a QPointer that the screen still exists, and shows a failure on it as an error snack
 * bar.
 */
#include "features/speakers/ui/speaker_name_actions.h"

#include <QPointer>
#include <QWidget>

#include "features/speakers/logic/speaker_naming.h"
#include "features/speakers/ui/speaker_label_tile.h"
#include "features/speakers/ui/speaker_name_texts.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

// The screen is alive: the caller checked.
void tellFailure(QWidget* screen, const SpeakerLabelOutcome& outcome)
{
    // Silent when the call succeeded or when a failure came with no message.
    if (!outcome.ok && !outcome.message.isEmpty())
        AppSnackBar::error(screen, outcome.message);
}

} // namespace

QCoro::Task<void> saveSpeakerName(QWidget* screen, SpeakerNaming& naming, const SpeakerNameTexts& texts,
                                  int speakerId)
{
    const SpeakerNameText* text = texts.find(speakerId);
    // Nothing is sent for a speaker with no stored text.
    if (!text)
        co_return;
    const QPointer<QWidget> alive(screen);
    const SpeakerLabelOutcome outcome = co_await naming.save(speakerId, text->text());
    if (alive)
        tellFailure(screen, outcome);
}

QCoro::Task<void> deleteSpeakerName(QWidget* screen, SpeakerNaming& naming, const SpeakerNameTexts& texts,
                                    int speakerId)
{
    const QPointer<QWidget> alive(screen);
    const SpeakerLabelOutcome outcome = co_await naming.deleteLabel(speakerId);
    if (!alive)
        co_return;
    tellFailure(screen, outcome);
    if (!outcome.ok)
        co_return;
    // The field is emptied only after a delete that succeeded, so a failed delete keeps what the
    // user typed.
    if (SpeakerNameText* text = texts.find(speakerId))
        text->setText(QString());
}

} // namespace cf
