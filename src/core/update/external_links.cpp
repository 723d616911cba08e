/*
 * Opens outside links: openExternalHttpsUrl drops any address isHttpsUrl rejects, then calls the
 * launcher held in one process-wide slot, or xdg-open while that slot holds an empty function. An
 * exception from a launcher becomes the failure text, so the task yields only true or false.
 */
#include "core/update/external_links.h"

#include <QProcess>
#include <QStringList>

#include "core/logging/cf_log.h"
#include "core/update/app_update.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("external");

// xdg-open with the address as its only argument: no shell sees it, and an
// https address can not be read as an option.
bool startDesktopOpener(const QString& url, QString& failure)
{
    QProcess process;
    process.setProgram(QStringLiteral("xdg-open"));
    process.setArguments({url});
    // All three streams go to the null device, so the opener neither reads nor writes the
    // application's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    failure = process.errorString();
    return false;
}

ExternalUrlLauncher& launcherSlot()
{
    static ExternalUrlLauncher launcher;
    return launcher;
}

} // namespace

void setExternalUrlLauncher(ExternalUrlLauncher launcher)
{
    launcherSlot() = std::move(launcher);
}

QCoro::Task<bool> openExternalHttpsUrl(QString url)
{
    if (!isHttpsUrl(url)) {
        // The refused address itself is not logged.
        cfWarn(kTag, QStringLiteral("拒绝打开非 https 外链（scheme 白名单）"));
        co_return false;
    }
    QString failure;
    bool started = false;
    try {
        const ExternalUrlLauncher& launcher = launcherSlot();
        started = launcher ? launcher(url, failure) : startDesktopOpener(url, failure);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!started)
        cfWarn(kTag, QStringLiteral("外链拉起失败: ") + failure);
    co_return started;
}

} // namespace cf
