#pragma once

namespace cf {

// Resolves the application's fonts for Chinese and Latin text in its common
// sizes and weights, so that fontconfig's matching and the opening of the
// font files happen once, up front. The start runs it while it waits for
// the core, which leaves the first page's text warm caches.
void warmUpFonts();

} // namespace cf
