#pragma once

namespace cf {

// Whether the window system blends translucent top-level windows with what
// lies beneath. Wayland, Windows and macOS always do; on X11 only while a
// compositing manager runs, otherwise transparent pixels show up black.
// Floating windows that paint their own rounded corners and shadows check
// this first.
bool windowSystemComposites();

// Whether a window can be minimised and found again. On X11 only a running
// window manager does it (without one, a minimise request goes unanswered
// and the window stays where it is); Wayland compositors and the desktop
// systems always can; framebuffer platforms cannot.
bool windowSystemMinimises();

} // namespace cf
