/*
 * A slider that ignores the wheel while unfocused, so the event passes on to the enclosing page.
 */
#include "ui/widgets/app_slider.h"

#include <QWheelEvent>

#include "ui/theme/app_theme.h"

namespace cf {

AppSlider::AppSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFormControlStyle(this);
}

void AppSlider::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QSlider::wheelEvent(event);
}

} // namespace cf
