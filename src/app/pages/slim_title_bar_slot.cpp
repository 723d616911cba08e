/*
 * Creates a SlimWindowTitleBar under the given parent with the object name "slim-title-bar".
 */
#include "app/pages/slim_title_bar_slot.h"

#include "app/shell/window_title_bar.h"

namespace cf {

QWidget* makeSlimTitleBar(QWidget* parent)
{
    auto* bar = new SlimWindowTitleBar(parent);
    bar->setObjectName(QStringLiteral("slim-title-bar"));
    return bar;
}

} // namespace cf
