/*
 * Maps the stored close_behavior text to a behaviour and back, and picks what one close does from
 * readiness, recording and the ways the window can be hidden.
 */
#include "core/close/close_behavior.h"

namespace cf {

CloseBehavior closeBehaviorFromStored(const std::optional<QString>& stored)
{
    // An absent optional compares unequal to any string, so nothing stored falls through to ask,
    // as does unknown text.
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

CloseDecision decideClose(bool ready, bool recording, CloseBehavior behavior, WindowHideWays ways)
{
    if (!ready)
        return CloseDecision::exitDirect;
    if (recording)
        return CloseDecision::protectRecording;
    switch (behavior) {
    case CloseBehavior::exit:
        return CloseDecision::exitDirect;
    case CloseBehavior::tray:
        // Either way suffices, e.g. no tray but minimising possible still gives hideToTray.
        return ways.tray || ways.minimise ? CloseDecision::hideToTray : CloseDecision::exitDirect;
    case CloseBehavior::ask:
        break;
    }
    return CloseDecision::askUser;
}

QString trayChoiceUnavailableReason(bool canMinimise)
{
    return canMinimise ? QStringLiteral("系统托盘不可用：选此项时，关闭窗口将最小化窗口")
                       : QStringLiteral("系统托盘不可用：选此项时，关闭窗口将直接退出");
}

} // namespace cf
