#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;

namespace cf {

// A text field's value after an edit: its text and the caret position (in
// UTF-16 units, as QLineEdit counts them).
struct TextEditValue {
    QString text;
    int cursorPosition = 0;

    bool operator==(const TextEditValue&) const = default;
};

// Limits what the user types or pastes into a field to `maxRunes` Unicode
// code points (QLineEdit::setMaxLength counts UTF-16 units, so a character
// outside the Basic Multilingual Plane would count twice there). An edit
// that makes the text longer keeps its first code points up to the limit
// and puts the caret at the end. Text set by the program is left as it is,
// as are edits that leave the text within the limit.
class RunesLengthFormatter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunesLengthFormatter)

public:
    // Watches `field` and lives as its child.
    RunesLengthFormatter(int maxRunes, QLineEdit* field);

    int maxRunes() const { return m_maxRunes; }

    // The value to apply for an edit that produced `newValue`; the value
    // before the edit plays no part.
    TextEditValue formatEditUpdate(const TextEditValue& newValue) const;

private:
    void onTextEdited(const QString& text);

    int m_maxRunes;
    QPointer<QLineEdit> m_field;
};

} // namespace cf
