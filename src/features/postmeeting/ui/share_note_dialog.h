#pragma once

#include <functional>

#include <QDialog>
#include <QString>

class QLabel;

namespace cf {

// "分享链接": the note's link and its access password as selectable plain
// text, with a copy button for each. The buttons leave the dialog open; it
// closes when dismissed and deletes itself then.
class ShareNoteDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareNoteDialog)

public:
    enum class Copied { link, password };
    // Writes the text to the clipboard and reports it; called by the copy
    // buttons.
    using CopyHandler = std::function<void(const QString& text, Copied what)>;

    ShareNoteDialog(const QString& url, const QString& password, CopyHandler copy, QWidget* parent);

    // Opens the dialog over the window of `context` and returns at once.
    static ShareNoteDialog* open(QWidget* context, const QString& url, const QString& password, CopyHandler copy);

private:
    CopyHandler m_copy;
};

} // namespace cf
