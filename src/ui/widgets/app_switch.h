#pragma once

#include <QAbstractButton>

namespace cf {

// An on/off switch: a rounded track with a round knob, drawn from the
// theme's colours. It is a checkable button, so click, Space, toggled() and
// the accessible checked state behave as a check box's do.
class AppSwitch final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSwitch)

public:
    explicit AppSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};

} // namespace cf
