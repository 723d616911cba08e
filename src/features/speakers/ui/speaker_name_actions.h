#pragma once

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

class QWidget;

namespace cf {

class SpeakerNameTexts;
class SpeakerNaming;

// What a speaker tile's save and delete do, on every screen that names
// speakers: the field's text becomes the speaker's name (a blank one removes
// it), or the name goes and the field is emptied. A failure is told on
// `screen`; `naming` and `texts` belong to it. Each completes when the core
// has answered; an answer arriving after the screen has gone is dropped.
QCoro::Task<void> saveSpeakerName(QWidget* screen, SpeakerNaming& naming, const SpeakerNameTexts& texts,
                                  int speakerId);
QCoro::Task<void> deleteSpeakerName(QWidget* screen, SpeakerNaming& naming, const SpeakerNameTexts& texts,
                                    int speakerId);

} // namespace cf
