#pragma once

#include <functional>

class QWidget;

namespace cf {

// Runs `work` once, after the first frame that follows the first time
// `page` is shown; not at all when the page goes before that.
void runAfterFirstShow(QWidget* page, std::function<void()> work);

} // namespace cf
