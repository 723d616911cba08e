#include "core/close/close_behavior.h"

namespace cf {

CloseBehavior closeBehaviorFromStored(const std::optional<QString>& stored)
{
    if (stored == QStringLiteral("exit"))
        return CloseBehavior::exit;
    if (stored == QStringLiteral("tray"))
        return CloseBehavior::tray;
    return CloseBehavior::ask;
}

QString storedText(CloseBehavior behavior)
{
    switch (behavior) {
    case CloseBehavior::exit:
        return QStringLiteral("exit");
    case CloseBehavior::tray:
        return QStringLiteral("tray");
    case CloseBehavior::ask:
        break;
    }
    return QStringLiteral("ask");
}

CloseDecision decideClose(bool ready, bool recording, CloseBehavior behavior, bool trayAvailable)
{
    if (!ready)
        return CloseDecision::exitDirect;
    if (recording)
        return CloseDecision::protectRecording;
    switch (behavior) {
    case CloseBehavior::exit:
        return CloseDecision::exitDirect;
    case CloseBehavior::tray:
        return trayAvailable ? CloseDecision::hideToTray : CloseDecision::exitDirect;
    case CloseBehavior::ask:
        break;
    }
    return CloseDecision::askUser;
}

} // namespace cf
