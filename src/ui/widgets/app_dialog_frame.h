#pragma once

#include "ui/theme/elevated_surface.h"

class QDialog;

namespace cf {

struct AppDialogFrameOptions {
    // A click outside the card (on the dimmed window or elsewhere) closes
    // the dialog as a rejection; otherwise the dialog is modal and such a
    // click does nothing.
    bool closesOnOutsideClick = false;
};

// Makes `dialog` one of the application's own dialogs: no system caption
// (with or without a window manager), a rounded card with a shadow where
// the window system blends, a border where it does not, and the parent
// window dimmed while it shows. Lay the content out in the returned card.
ElevatedSurface* installAppDialogFrame(QDialog* dialog, AppDialogFrameOptions options = {});

// Only the dimming, for dialogs that draw their card themselves.
void dimParentWhileShown(QDialog* dialog);

} // namespace cf
