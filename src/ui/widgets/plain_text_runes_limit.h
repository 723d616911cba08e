#pragma once

#include <QObject>
#include <QPointer>

class QPlainTextEdit;

namespace cf {

// Keeps a plain text editor's text within `maxRunes` Unicode code points:
// a change that makes it longer is cut back to its first code points, the
// caret at the end. Create it before connecting to the editor's
// textChanged, so that it runs first; while it replaces the text,
// isCutting() is true and listeners can skip that intermediate change.
class PlainTextRunesLimit final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainTextRunesLimit)

public:
    // Watches `editor` and lives as its child.
    PlainTextRunesLimit(int maxRunes, QPlainTextEdit* editor);

    bool isCutting() const { return m_cutting; }

private:
    void onTextChanged();

    int m_maxRunes;
    QPointer<QPlainTextEdit> m_editor;
    bool m_cutting = false;
};

} // namespace cf
