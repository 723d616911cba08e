#include "app/pages/slim_title_bar_slot.h"

#include <QWidget>

namespace cf {

namespace {

constexpr int kSlimTitleBarHeight = 32;

} // namespace

QWidget* makeSlimTitleBar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("slim-title-bar"));
    bar->setFixedHeight(kSlimTitleBarHeight);
    return bar;
}

} // namespace cf
