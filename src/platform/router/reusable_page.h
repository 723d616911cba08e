#pragma once

#include "platform/router/router.h"

namespace cf {

// A page that keeps its state when its own route is opened again while it
// is shown: the router view hands it the new entry instead of building a
// page for it. A page mixes this in beside QWidget.
class ReusablePage {
public:
    virtual ~ReusablePage() = default;

    // The shown page's route was opened again as `route`, replacing the
    // page's own entry. True when the page now shows `route`; false has a
    // new page built.
    virtual bool takeRoute(const RouteState& route) = 0;

protected:
    ReusablePage() = default;
    ReusablePage(const ReusablePage&) = default;
    ReusablePage& operator=(const ReusablePage&) = default;
};

} // namespace cf
