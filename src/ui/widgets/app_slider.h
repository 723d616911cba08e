#pragma once

#include <QSlider>

namespace cf {

// A slider on a scrolling page. It takes the wheel only once it has focus
// (a click or Tab gives it focus, the wheel never does); otherwise the wheel
// goes on to the page, so a stray scroll never changes a value.
class AppSlider final : public QSlider {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSlider)

public:
    explicit AppSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace cf
