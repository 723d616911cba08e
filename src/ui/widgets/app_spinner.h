#pragma once

#include <QTimer>
#include <QWidget>

namespace cf {

// An indeterminate spinner: an arc in the primary colour that turns, one
// step a frame, only while it is on screen.
class AppSpinner final : public QWidget {
public:
    explicit AppSpinner(QWidget* parent = nullptr, int size = 36, qreal penWidth = 3.5, int degreesPerStep = 8);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    qreal m_penWidth;
    int m_degreesPerStep;
    int m_angle = 0;
};

} // namespace cf
