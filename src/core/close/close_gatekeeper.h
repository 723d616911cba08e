#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/close/close_behavior.h"

class QWidget;

namespace cf {

// One confirmation the gatekeeper asks for; the outcome is that of the
// shared confirmation dialog (true confirm, false the second button, none
// for cancel or dismissal when there is a second button).
struct CloseConfirmRequest {
    QString title;
    QString message;
    QString confirmLabel;
    QString confirmKey;
    std::optional<QString> secondaryLabel;
    QString secondaryKey;
    // The button that keeps the application; the dialog's own "取消" when
    // none.
    std::optional<QString> cancelLabel;
    QString cancelKey;
    bool isDestructive = false;
};

// Decides what a close request does: exit, hide to the tray, ask, or
// protect a running recording. Holds its collaborators as callbacks so
// that the decision does not depend on the widgets that carry it out.
class CloseGatekeeper final {
public:
    struct Callbacks {
        // The stored close behaviour; nothing when unset or unreadable.
        std::function<QCoro::Task<std::optional<QString>>()> readConfig;
        // Stores under "close_behavior"; failures are its own business.
        std::function<QCoro::Task<void>(QString)> writeConfig;
        std::function<bool()> isReady;
        std::function<bool()> isRecording;
        // Whether the live meeting holds transcript lines the disk has not
        // taken yet: a quit now loses them. Unset counts as no.
        std::function<bool()> linesWaiting;
        std::function<QCoro::Task<void>()> exitApp;
        std::function<QCoro::Task<void>(bool recording)> hideToTray;
        // Whether a tray icon exists to hide in, and whether a window
        // manager minimises; unset counts as yes.
        std::function<bool()> trayAvailable;
        std::function<bool()> canMinimise;
    };
    struct Dialogs {
        // Where dialogs open; null when the routed application is not shown.
        std::function<QWidget*()> context;
        // None when cancelled or dismissed. Without a tray there is no
        // hiding to offer, only exiting.
        std::function<QCoro::Task<std::optional<CloseAskResult>>(QWidget* context, bool trayAvailable)> ask;
        std::function<QCoro::Task<std::optional<bool>>(QWidget* context, CloseConfirmRequest request)> confirm;
    };

    CloseGatekeeper(Callbacks callbacks, Dialogs dialogs);

    // The reaction to one close request; dropped while another is handled.
    QCoro::Task<void> handleClose();
    // The exit button of the forced-update dialog; never hides to the tray.
    QCoro::Task<void> handleForcedUpdateExit();

    bool busy() const { return m_busy; }

private:
    class BusyScope;

    WindowHideWays hideWays() const;
    // The last question before a recording meeting is ended by force.
    CloseConfirmRequest forcedExitRequest(QString message, QString confirmKey) const;
    QCoro::Task<void> runAskFlow(bool trayAvailable);
    QCoro::Task<void> runProtectionFlow(WindowHideWays ways);
    // Before the application is ready there is nothing to keep: it exits.
    QCoro::Task<bool> exitedBeforeReady();
    QWidget* dialogContext() const;

    Callbacks m_callbacks;
    Dialogs m_dialogs;
    bool m_busy = false;
};

} // namespace cf
