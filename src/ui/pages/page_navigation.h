#pragma once

class QString;
class QToolButton;
class QWidget;

namespace cf {

class Router;

// The back-arrow button at the start of a page's top bar; the caller connects it.
QToolButton* makeBackButton(const QString& key, QWidget* parent);

// Leaves a page: back to where it was pushed from, or to `fallback` when it
// was reached directly. Does nothing without a router.
void popOrGo(Router* router, const QString& fallback);

} // namespace cf
