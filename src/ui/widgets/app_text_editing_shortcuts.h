#pragma once

#include <QObject>

namespace cf {

// True when the focused widget is, or lies inside, a text field the user
// can edit; false when nothing has focus. Page shortcuts that would clash
// with text editing (undo, find) step aside while it holds.
bool isFocusInEditableText();

// The application's extra text-editing binding: Ctrl+Y (without Shift,
// Alt or Meta; repeats count) redoes the last undone edit of the focused
// text field, beside the platform's own redo keys. It sees key presses
// before window shortcuts do, so a page's Ctrl+Y does not steal it from a
// field. Install one, as a child of the application.
class AppTextEditingShortcuts final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppTextEditingShortcuts)

public:
    explicit AppTextEditingShortcuts(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace cf
