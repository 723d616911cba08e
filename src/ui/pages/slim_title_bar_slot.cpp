/*
 * Creates the slim window title bar and gives it an object name, so styles and lookups can find
 * it.
 */
#include "ui/pages/slim_title_bar_slot.h"

#include "ui/window/window_title_bar.h"

namespace cf {

QWidget* makeSlimTitleBar(QWidget* parent)
{
    auto* bar = new SlimWindowTitleBar(parent);
    bar->setObjectName(QStringLiteral("slim-title-bar"));
    return bar;
}

} // namespace cf
