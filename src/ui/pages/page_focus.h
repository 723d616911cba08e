#pragma once

class QWidget;

namespace cf {

// A page that says where the keyboard focus goes when a navigation shows
// it. A page mixes this in beside QWidget; one without it takes the focus
// itself, and Tab goes on into it from there.
class FocusLandingPage {
public:
    virtual ~FocusLandingPage() = default;

    // The page's first field, or its main content; null for the page itself.
    virtual QWidget* focusLanding() const = 0;

protected:
    FocusLandingPage() = default;
    FocusLandingPage(const FocusLandingPage&) = default;
    FocusLandingPage& operator=(const FocusLandingPage&) = default;
};

// Gives the keyboard focus to `page`, just put on screen by a navigation:
// to its landing where that can take it, else to the page itself. The
// focus then never stays on a control of the page that went, nor on the
// navigation around the pages, nor on whichever button of the new page
// the toolkit would pick, where one Space would take the user elsewhere.
void landFocusOnPage(QWidget* page);

// Whether the window's keyboard focus lies on `page` or inside it.
bool holdsFocus(const QWidget* page);

} // namespace cf
