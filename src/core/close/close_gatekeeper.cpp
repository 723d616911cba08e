/*
 * Carries out a close request or the forced-update exit. It reads the stored behaviour, readiness,
 * recording state and hiding ways through callbacks, then exits, hides or runs a dialog flow. A
 * busy flag stays raised for the whole coroutine, including its suspensions, and drops any request
 * that arrives meanwhile. Dialogs open only when a context widget is given; without one, flows
 * that need a question do nothing.
 */
#include "core/close/close_gatekeeper.h"

#include <utility>

#include <QElapsedTimer>

#include "core/logging/cf_log.h"

namespace cf {

// Clears the busy flag however the handling ends.
class CloseGatekeeper::BusyScope final {
public:
    // The scope lives in the coroutine frame, so the flag stays set across every co_await until
    // the handling returns or throws.
    explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

namespace {

// What ending a recording meeting by force costs, said before it is done.
const QString kForcedExitCost = QStringLiteral("正在进行的会议将被强制结束，转写与纪要可能不完整。");

// Lines the disk has not taken yet are only in this process: they are stored
// on their own once there is space, and the meeting can then be left.
const QString kLinesNotSaved =
    QStringLiteral("部分转写内容因磁盘空间不足尚未保存，现在退出将丢失这些内容。释放磁盘空间后会自动补存，"
                   "会议页提示“之前未保存的转写内容已全部保存”后即可安全退出。");

} // namespace

CloseConfirmRequest CloseGatekeeper::forcedExitRequest(QString message, QString confirmKey) const
{
    CloseConfirmRequest request;
    request.title = QStringLiteral("强制退出");
    request.message = std::move(message);
    request.confirmLabel = QStringLiteral("强制退出");
    request.confirmKey = std::move(confirmKey);
    request.isDestructive = true;
    // While lines wait for disk space, that warning goes first and the cancel button becomes a
    // wait button, so declining reads as waiting.
    if (m_callbacks.linesWaiting && m_callbacks.linesWaiting()) {
        request.message = kLinesNotSaved + QStringLiteral("\n\n") + request.message;
        request.cancelLabel = QStringLiteral("等待保存");
        request.cancelKey = QStringLiteral("close-wait-for-lines");
    }
    return request;
}

CloseGatekeeper::CloseGatekeeper(Callbacks callbacks, Dialogs dialogs)
    : m_callbacks(std::move(callbacks))
    , m_dialogs(std::move(dialogs))
{
}

QWidget* CloseGatekeeper::dialogContext() const
{
    return m_dialogs.context ? m_dialogs.context() : nullptr;
}

WindowHideWays CloseGatekeeper::hideWays() const
{
    // An unset callback counts as available: with nothing wired, both ways are true.
    return WindowHideWays{!m_callbacks.trayAvailable || m_callbacks.trayAvailable(),
                          !m_callbacks.canMinimise || m_callbacks.canMinimise()};
}

QCoro::Task<bool> CloseGatekeeper::exitedBeforeReady()
{
    if (m_callbacks.isReady())
        co_return false;
    co_await m_callbacks.exitApp();
    co_return true;
}

QCoro::Task<void> CloseGatekeeper::handleClose()
{
    if (m_busy)
        co_return;
    const BusyScope scope(m_busy);
    // Not ready means exit without reading the stored behaviour; the busy flag stays set while
    // exitApp runs.
    if (co_await exitedBeforeReady())
        co_return;
    const CloseBehavior behavior = closeBehaviorFromStored(co_await m_callbacks.readConfig());
    const WindowHideWays ways = hideWays();
    // Readiness and recording are read again after the awaited config read, since either may
    // change meanwhile.
    switch (decideClose(m_callbacks.isReady(), m_callbacks.isRecording(), behavior, ways)) {
    case CloseDecision::exitDirect:
        co_await m_callbacks.exitApp();
        break;
    case CloseDecision::hideToTray:
        co_await m_callbacks.hideToTray(false);
        break;
    case CloseDecision::askUser:
        co_await runAskFlow(ways.tray);
        break;
    case CloseDecision::protectRecording:
        co_await runProtectionFlow(ways);
        break;
    }
}

QCoro::Task<void> CloseGatekeeper::runAskFlow(bool trayAvailable)
{
    QWidget* context = dialogContext();
    // Without a context the close is ignored: the window stays and nothing is stored.
    if (!context)
        co_return;
    const std::optional<CloseAskResult> result = co_await m_dialogs.ask(context, trayAvailable);
    if (!result)
        co_return;
    // Times only the optional write. Without remember nothing is written, and the logged time is
    // near zero.
    QElapsedTimer storing;
    storing.start();
    if (result->remember)
        co_await m_callbacks.writeConfig(storedText(result->behavior));
    cfInfo(QStringLiteral("exit"), QStringLiteral("closeGatekeeper writeConfig: %1ms choice=%2")
                                       .arg(storing.elapsed())
                                       .arg(storedText(result->behavior)));
    if (result->behavior == CloseBehavior::tray)
        co_await m_callbacks.hideToTray(false);
    else
        co_await m_callbacks.exitApp();
}

QCoro::Task<void> CloseGatekeeper::runProtectionFlow(WindowHideWays ways)
{
    QWidget* context = dialogContext();
    if (!context)
        co_return;
    // Nowhere to put the window (no tray, no window manager): the only
    // question left is whether to end the meeting.
    if (!ways.tray && !ways.minimise) {
        const CloseConfirmRequest only =
            forcedExitRequest(kForcedExitCost, QStringLiteral("close-protect-exit-confirm"));
        // Only an explicit true ends the meeting; false and a dismissal both keep the application
        // running.
        if (co_await m_dialogs.confirm(context, only) == std::optional<bool>(true))
            co_await m_callbacks.exitApp();
        co_return;
    }
    // Without a tray, "hiding" only minimises the window: offer that by name
    // rather than a tray the user will not find.
    const bool trayAvailable = ways.tray;
    CloseConfirmRequest first;
    first.title = QStringLiteral("会议进行中");
    first.message = trayAvailable
                        ? QStringLiteral("会议将继续在后台进行，可随时从系统托盘恢复窗口。确定要退出吗？")
                        : QStringLiteral("系统托盘不可用。最小化窗口后会议将继续进行，可随时从任务栏恢复窗口。确定要退出吗？");
    first.confirmLabel = trayAvailable ? QStringLiteral("隐藏到托盘") : QStringLiteral("最小化");
    first.confirmKey = QStringLiteral("close-protect-hide");
    first.secondaryLabel = QStringLiteral("仍要退出");
    first.secondaryKey = QStringLiteral("close-protect-exit");
    const std::optional<bool> choice = co_await m_dialogs.confirm(context, first);
    // None is a cancel and the window stays. True hides with recording flagged. False is the
    // secondary button and leads to a second, destructive confirmation.
    if (!choice)
        co_return;
    if (*choice) {
        co_await m_callbacks.hideToTray(true);
        co_return;
    }
    // Fetched again because the first dialog was awaited and the window it used may be gone.
    QWidget* again = dialogContext();
    if (!again)
        co_return;
    const CloseConfirmRequest second =
        forcedExitRequest(trayAvailable
                              ? QStringLiteral("正在进行的会议将被强制结束，转写与纪要可能不完整。建议改用「隐藏到托盘」。")
                              : QStringLiteral("正在进行的会议将被强制结束，转写与纪要可能不完整。建议改用「最小化」。"),
                          QStringLiteral("close-protect-exit-confirm"));
    if (co_await m_dialogs.confirm(again, second) == std::optional<bool>(true))
        co_await m_callbacks.exitApp();
}

QCoro::Task<void> CloseGatekeeper::handleForcedUpdateExit()
{
    if (m_busy)
        co_return;
    const BusyScope scope(m_busy);
    if (co_await exitedBeforeReady())
        co_return;
    // Outside a recording the forced update exits at once, without the stored behaviour or any
    // hiding.
    if (m_callbacks.isRecording()) {
        QWidget* context = dialogContext();
        if (!context) {
            // With nowhere to ask, a recording meeting is not ended and the application keeps
            // running.
            cfWarn(QStringLiteral("close"), QStringLiteral("强更退出遇录音保护但无 UI 上下文，未退出（可重点）"), std::nullopt);
            co_return;
        }
        const CloseConfirmRequest request =
            forcedExitRequest(kForcedExitCost, QStringLiteral("forced-update-exit-confirm"));
        if (co_await m_dialogs.confirm(context, request) != std::optional<bool>(true)) {
            cfWarn(QStringLiteral("close"), QStringLiteral("强更退出被录音保护取消，未退出"), std::nullopt);
            co_return;
        }
    }
    co_await m_callbacks.exitApp();
}

} // namespace cf
