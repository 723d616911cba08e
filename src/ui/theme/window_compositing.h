#pragma once

namespace cf {

// Whether the window system blends translucent top-level windows with what
// lies beneath. Wayland, Windows and macOS always do; on X11 only while a
// compositing manager runs, otherwise transparent pixels show up black.
// Floating windows that paint their own rounded corners and shadows check
// this first.
bool windowSystemComposites();

} // namespace cf
