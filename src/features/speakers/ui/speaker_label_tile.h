#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/speakers/logic/speaker_entry.h"

class QLabel;
class QLineEdit;

namespace cf {

// The text of one speaker's name field, kept by whoever builds the tiles so
// that what was typed survives a rebuild of the rows.
class SpeakerNameText final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeakerNameText)

public:
    explicit SpeakerNameText(QString text = QString(), QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

signals:
    void textChanged(const QString& text);

private:
    QString m_text;
};

// One speaker row: a coloured avatar, then either the name with a delete
// button or the default caption above a name field with a save button.
// Keys carry the speaker id: "speaker-label-<id>", "-avatar", "-input",
// "-save", "-delete". A speaker the core has not identified (a negative id)
// gets no name field: the core can not name it. Holding the keyboard focus
// itself (after its name was saved with Enter) the row wears a ring.
class SpeakerLabelTile final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeakerLabelTile)

public:
    // `position`: the entry's 0-based place in the list shown.
    SpeakerLabelTile(SpeakerEntry entry, int position, SpeakerNameText* controller, std::function<void()> onSave,
                     std::function<void()> onDelete, QWidget* parent = nullptr);

    const SpeakerEntry& entry() const { return m_entry; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QWidget* buildAvatar();
    void buildNamed();
    void buildUnnamed();

    SpeakerEntry m_entry;
    int m_position;
    QPointer<SpeakerNameText> m_controller;
    std::function<void()> m_onSave;
    std::function<void()> m_onDelete;
};

// Gives the keyboard focus to the first name field from the tile of
// `speakerId` on, in `order`. Rows are rebuilt when a name is saved, so the
// field the user pressed Enter in is gone: the next one takes its place.
// After the last field the focus stays on the saved row itself, where it
// can be seen and where Space presses nothing.
void focusNameFieldFrom(const std::vector<SpeakerLabelTile*>& order, int speakerId);

} // namespace cf
