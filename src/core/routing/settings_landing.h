#pragma once

namespace cf {

// The route argument of "/settings" when a page sends the user to one of
// its controls ("去设置"): the page opens scrolled to it, with the control
// focused, and offers the way back to the page that sent the user.
enum class SettingsLanding {
    cloudFeatures,
};

} // namespace cf
