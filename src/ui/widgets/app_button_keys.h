#pragma once

#include <functional>

#include <QObject>

class QKeyEvent;
class QPainter;
class QRectF;
class QWidget;

namespace cf {

// Whether the key press is a plain Enter or Return (the keypad's counts),
// neither repeated nor with Ctrl, Shift, Alt or Meta.
bool isPlainEnterKey(const QKeyEvent* key);
// Enter, Return or Space, as a plain key press: what presses a clickable
// row or card that holds the keyboard focus.
bool isActivationKey(const QKeyEvent* key);
// For such a row or card: on an activation key, takes the event and runs
// `onTap` (when set); answers whether it did, so the caller passes any other
// key on to its base class.
bool tapOnActivationKey(QKeyEvent* key, const std::function<void()>& onTap);

// The ring a clickable row or card draws while it has the keyboard focus,
// in the same colour as the ring of the filled buttons.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

// Lets Enter press the focused button as Space does. The toolkit only does
// so for a dialog's default buttons, so outside dialogs ("发送验证码",
// "开始会议") Enter did nothing and a keyboard user was stuck. Install one,
// as a child of the application.
class AppButtonKeys final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppButtonKeys)

public:
    explicit AppButtonKeys(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace cf
