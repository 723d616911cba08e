#pragma once

class QString;

namespace cf {

class Router;

// Leaves a page: back to where it was pushed from, or to `fallback` when it
// was reached directly. Does nothing without a router.
void popOrGo(Router* router, const QString& fallback);

} // namespace cf
