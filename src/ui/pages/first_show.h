#pragma once

#include <functional>

class QWidget;

namespace cf {

// Runs `work` once, after the first frame that follows the first time
// `page` is shown; not at all when the page goes before that.
void runAfterFirstShow(QWidget* page, std::function<void()> work);

// Gives `field` the keyboard focus once it is first shown, so that a page
// opens ready to type into its first field.
void focusAfterFirstShow(QWidget* field);

} // namespace cf
