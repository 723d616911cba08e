/*
 * Drives the settings page. SettingsPageController mirrors the settings holder and the meeting
 * state into its own view state, loads stored preferences, the core flags, the proxy config and
 * the work terms, and runs the page's actions. Each async action copies the shared services and
 * the host into locals before its first await. A QPointer to the controller decides whether page
 * state may still be touched, while some actions still notify the host after the controller is
 * gone. Failures are logged and reported as notices through the host. choose and
 * toggleRecordingEnabled do nothing until load has set `loaded`.
 */
#include "features/settings/logic/settings_page_controller.h"

#include <exception>
#include <utility>

#include <QPointer>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/errors/guard_service_call.h"
#include "core/errors/result.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/session/meeting_controller.h"
#include "core/stats/stats.h"
#include "features/proxy/logic/proxy_config_source.h"
#include "features/settings/logic/account_service.h"
#include "features/settings/logic/settings_host.h"
#include "features/settings/logic/settings_service.h"
#include "features/settings/logic/settings_writer.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kSettingsTag = QStringLiteral("settings");
// Logout and account deletion log under this tag instead of the settings one.
const QString kAuthTag = QStringLiteral("auth");

SettingsNotice errorNotice(QString text)
{
    return {SettingsNotice::Kind::error, std::move(text)};
}

SettingsNotice successNotice(QString text)
{
    return {SettingsNotice::Kind::success, std::move(text)};
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// A core flag's value, false after a failure (logged with `what`).
bool flagOrFalse(const Result<bool>& read, const QString& what, bool& failed)
{
    if (const Success<bool>* success = read.success())
        return success->value();
    const QString error = describeFailure(*read.failure());
    cfError(kSettingsTag, what + error, error);
    failed = true;
    return false;
}

SettingsQuestion logoutQuestion(bool forced)
{
    // `forced` means a meeting is recording. It selects stronger wording and a different confirm
    // identifier, while the cancel identifier stays the same.
    if (forced) {
        return {QStringLiteral("会议正在录制中"), QStringLiteral("强制登出会中断当前会议（数据可能丢失）。是否继续？"),
                QStringLiteral("强制登出"), QStringLiteral("settings-logout-cancel"),
                QStringLiteral("settings-logout-force")};
    }
    return {QStringLiteral("退出登录"), QStringLiteral("将清除登录态（会议数据保留），需重新登录。"), QStringLiteral("退出"),
            QStringLiteral("settings-logout-cancel"), QStringLiteral("settings-logout-confirm")};
}

SettingsQuestion deletionQuestion()
{
    return {QStringLiteral("注销账号"),
            QStringLiteral("注销后，该账号的云端数据（账号信息、转写任务、分享记录）将被永久删除，无法恢复。\n"
                           "本机会议记录与录音不受影响；注销前建议先导出重要纪要（录音管理页）。"),
            QStringLiteral("确认注销"), QStringLiteral("settings-delete-account-cancel"),
            QStringLiteral("settings-delete-account-confirm")};
}

SettingsPageServices servicesOf(ProviderContainer& container)
{
    // Controllers come through controller(), services through read(). The proxy source is composed
    // once here, and the callback keeps it, so every call reloads that same source.
    return {
        .holder = container.controller(settingsControllerProvider),
        .config = container.read(configServiceProvider),
        .settings = container.read(settingsServiceProvider),
        .account = container.read(accountServiceProvider),
        .writer = container.read(settingsWriterProvider),
        .meeting = container.controller(meetingControllerProvider),
        .preferences = container.read(preferencesServiceProvider),
        .proxyConfigChanged = [proxy = composeProxyConfigSource(container)] { proxy->reload(); },
    };
}

} // namespace

std::unique_ptr<SettingsPageController> composeSettingsPageController(ProviderContainer& container,
                                                                      std::shared_ptr<SettingsHost> host)
{
    return std::make_unique<SettingsPageController>(servicesOf(container), std::move(host));
}

SettingsPageController::SettingsPageController(SettingsPageServices services, std::shared_ptr<SettingsHost> host)
    : StateController(SettingsPageViewState{})
    , m_services(std::move(services))
    , m_host(std::move(host))
{
    // Both subscriptions are made before the first follow(), so the initial values and every later
    // change reach `settings` and `meetingCurrent`.
    connect(m_services.holder.get(), &ControllerBase::stateChanged, this, &SettingsPageController::follow);
    connect(m_services.meeting.get(), &ControllerBase::stateChanged, this, &SettingsPageController::follow);
    follow();
}

SettingsPageController::~SettingsPageController() = default;

void SettingsPageController::follow()
{
    // Starts from the current page state, so `loaded`, `proxy` and the terms fields survive each
    // refresh.
    SettingsPageViewState next = state();
    next.settings = m_services.holder->state();
    next.meetingCurrent = m_services.meeting->state().currentRecordingId.has_value();
    setState(std::move(next));
}

// Reads everything first: stored preferences in table order, the two core flags, the proxy config,
// then the work terms. Apart from the proxy, nothing is applied until the final liveness check, so
// a page gone mid-load changes neither the holder nor the page state.
QCoro::Task<void> SettingsPageController::load()
{
    const QPointer<SettingsPageController> self(this);
    // Held for the whole load: the controller may go meanwhile.
    const std::shared_ptr<const ConfigService> config = m_services.config;
    const std::shared_ptr<const SettingsService> service = m_services.settings;
    const std::shared_ptr<SettingsController> holder = m_services.holder;
    const std::shared_ptr<SettingsHost> host = m_host;
    // Set by any failed read except the proxy's; a single notice at the end covers them all.
    bool loadFailed = false;

    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<StoredSettings> reading = readStoredSettings(m_services.preferences);
    const StoredSettings stored = co_await reading;

    const Result<bool> cloudRead = co_await service->cloudFeaturesEnabled();
    // A failed flag read yields false, and the load goes on.
    const bool cloud = flagOrFalse(cloudRead, QStringLiteral("cloudFeaturesEnabled 读取失败: "), loadFailed);
    const Result<bool> statsRead = co_await service->statsEnabled();
    const bool stats = flagOrFalse(statsRead, QStringLiteral("statsEnabled 读取失败: "), loadFailed);
    const Result<ProxyConfig> proxy = co_await service->proxyConfig();
    // The proxy is applied as soon as it arrives, if the controller is alive. Its failure is only
    // warned about and does not count towards `loadFailed`.
    if (const Success<ProxyConfig>* success = proxy.success()) {
        if (self) {
            SettingsPageViewState next = self->state();
            next.proxy = success->value();
            self->setState(std::move(next));
        }
    } else {
        const QString error = describeFailure(*proxy.failure());
        cfWarn(kSettingsTag, QStringLiteral("proxyConfigGet 读取失败: ") + error, error);
    }
    const Result<std::optional<QList<QString>>> terms = co_await config->getWorkBackground();

    // No await follows this check, so the controller stays alive for the rest of the method.
    if (!self)
        co_return;
    // Each successful read goes through its key's read rule. A failed read skips apply entirely,
    // even for the orDefault rule, and leaves that field as held.
    for (const auto& [key, result] : stored) {
        if (const auto* success = result.success())
            applyStoredSetting(*holder, key, success->value());
        else
            loadFailed = true;
    }
    // A flag whose read failed is set to false here.
    holder->setCloudFeaturesEnabled(cloud);
    holder->setStatsEnabled(stats);
    SettingsPageViewState next = self->state();
    // From here on, choose and toggleRecordingEnabled act.
    next.loaded = true;
    if (const auto* success = terms.success()) {
        // Nothing stored yields an empty list. A failed read sets termsLoadFailed, and
        // saveWorkTerms refuses to save while that is set, until reloadWorkTerms succeeds.
        next.workTerms = success->value().value_or(QList<QString>());
    } else {
        loadFailed = true;
        next.termsLoadFailed = true;
    }
    self->setState(std::move(next));
    if (loadFailed)
        host->notify(errorNotice(QStringLiteral("设置加载失败，显示为默认值")));
}

template <typename T>
bool SettingsPageController::choose(const Setting<T>& setting, T value, bool store)
{
    // Before load, returns false and changes nothing. `store` decides whether the new value is
    // also written through persist.
    if (!state().loaded)
        return false;
    // set applies the clamp, and persist reads the held value back, so choosing 200 auto-pause
    // minutes writes 120.
    m_services.holder->set(setting, value);
    if (store)
        persist(setting);
    return true;
}

template bool SettingsPageController::choose(const Setting<NoteStyle>&, NoteStyle, bool);
template bool SettingsPageController::choose(const Setting<bool>&, bool, bool);
template bool SettingsPageController::choose(const Setting<int>&, int, bool);
template bool SettingsPageController::choose(const Setting<CloseBehavior>&, CloseBehavior, bool);
template bool SettingsPageController::choose(const Setting<AsrLanguage>&, AsrLanguage, bool);

template <typename T>
void SettingsPageController::persist(const Setting<T>& setting)
{
    // The value comes from the holder's state rather than from the caller, so it is the clamped
    // one; a setting outside the table writes nothing.
    const std::optional<T> value = storedSettingValue(m_services.holder->state(), setting);
    if (!value)
        return;
    // The handler captures the host, not the controller, so it can still report after the page's
    // controller is gone.
    SettingsWriter::FailureHandler onFail = [host = m_host](const QString& failedKey, const CfException& error) {
        cfWarn(kSettingsTag, QStringLiteral("persist %1 failed: %2").arg(failedKey, wireCode(error.code())),
               error.toString());
        host->notify(errorNotice(QStringLiteral("设置保存失败，重启后可能回退：") + error.userMessage()));
    };
    m_services.writer->write(setting, *value, std::move(onFail));
}

template void SettingsPageController::persist(const Setting<NoteStyle>&);
template void SettingsPageController::persist(const Setting<bool>&);
template void SettingsPageController::persist(const Setting<int>&);
template void SettingsPageController::persist(const Setting<CloseBehavior>&);
template void SettingsPageController::persist(const Setting<AsrLanguage>&);

// `on` only feeds the stats event. The holder flips its own value and persist writes the held one,
// so the stored value follows the holder, not `on`.
void SettingsPageController::toggleRecordingEnabled(bool on)
{
    if (!state().loaded)
        return;
    m_services.holder->toggleRecordingEnabled();
    persist(settings::recordingEnabled);
    Stats::logCount(QStringLiteral("recording_backup_toggled"), {{QStringLiteral("value"), onOff(on)}});
}

QCoro::Task<void> SettingsPageController::toggleCloudFeatures(bool enabled)
{
    // Held for the whole action: the roll-back and its word outlive the page.
    const std::shared_ptr<const SettingsService> service = m_services.settings;
    const std::shared_ptr<SettingsController> holder = m_services.holder;
    const std::shared_ptr<SettingsHost> host = m_host;
    // The holder changes before the core call. On failure it is set to the opposite of `enabled`,
    // the value before the toggle.
    holder->setCloudFeaturesEnabled(enabled);
    const Result<void> saved = co_await service->setCloudFeaturesEnabled(enabled);
    if (saved.isSuccess()) {
        Stats::logCount(QStringLiteral("cloud_features_toggled"), {{QStringLiteral("value"), onOff(enabled)}});
        co_return;
    }
    const QString error = describeFailure(*saved.failure());
    cfError(kSettingsTag, QStringLiteral("setCloudFeaturesEnabled 失败: ") + error, error);
    holder->setCloudFeaturesEnabled(!enabled);
    // The notice names the state the roll-back restored: off when `enabled` was true, on when it
    // was false.
    host->notify(errorNotice(QStringLiteral("云端功能开关保存失败，功能仍处于") +
                             (enabled ? QStringLiteral("关闭") : QStringLiteral("开启")) + QStringLiteral("状态，请重试")));
}

QCoro::Task<void> SettingsPageController::toggleStats(bool enabled)
{
    const std::shared_ptr<const SettingsService> service = m_services.settings;
    const std::shared_ptr<SettingsController> holder = m_services.holder;
    const std::shared_ptr<SettingsHost> host = m_host;
    holder->setStatsEnabled(enabled);
    const Result<void> saved = co_await service->setStatsEnabled(enabled);
    if (saved.isSuccess())
        co_return;
    const QString error = describeFailure(*saved.failure());
    cfError(kSettingsTag, QStringLiteral("setStatsEnabled 失败: ") + error, error);
    // The roll-back does not assume the old value. It reads the flag back and uses !enabled only
    // if that read also fails. For example, a failed enable whose read-back says true keeps the
    // toggle on.
    bool actual = !enabled;
    const Result<bool> readBack = co_await service->statsEnabled();
    if (const Success<bool>* success = readBack.success()) {
        actual = success->value();
    } else {
        const QString readError = describeFailure(*readBack.failure());
        cfError(kSettingsTag, QStringLiteral("statsEnabled 回读失败，按翻转回滚: ") + readError, readError);
    }
    holder->setStatsEnabled(actual);
    host->notify(errorNotice(QStringLiteral("统计开关保存失败，统计仍处于") +
                             (actual ? QStringLiteral("开启") : QStringLiteral("关闭")) + QStringLiteral("状态，请重试")));
}

QCoro::Task<void> SettingsPageController::resetAnonId()
{
    const std::shared_ptr<SettingsHost> host = m_host;
    // Not a call of the core: the statistics keep their own identifier.
    try {
        co_await Stats::resetAnonId();
    } catch (...) {
        const QString error = describeErr(std::current_exception());
        cfError(kSettingsTag, QStringLiteral("resetAnonId 失败: ") + error, error);
        host->notify(errorNotice(QStringLiteral("匿名标识重置失败，请重试")));
        co_return;
    }
    host->notify(successNotice(QStringLiteral("已重置匿名统计标识")));
}

QCoro::Task<void> SettingsPageController::saveWorkTerms(QList<QString> terms)
{
    const std::shared_ptr<SettingsHost> host = m_host;
    // Refused while the terms failed to load, so the list on the page is never saved over the
    // stored one.
    if (state().termsLoadFailed) {
        host->notify(errorNotice(QStringLiteral("术语加载未完成，本次更改未保存，请重试加载")));
        co_return;
    }
    const QPointer<SettingsPageController> self(this);
    const std::shared_ptr<const ConfigService> config = m_services.config;
    const Result<void> saved = co_await config->setWorkBackground(terms);
    if (const Fail* failure = saved.failure()) {
        // The retry is offered only while the controller lives, and it carries the same `terms`.
        if (self) {
            host->offerTermsSaveRetry(errorNotice(QStringLiteral("保存失败：") + failure->error().userMessage() +
                                                  QStringLiteral("（本次更改未保存）")),
                                      std::move(terms));
        }
        co_return;
    }
    // The stats event is logged even when the page is gone; only the success notice needs the
    // controller alive.
    Stats::logCount(QStringLiteral("terms_edited"), {});
    if (!self)
        co_return;
    SettingsNotice notice = successNotice(QStringLiteral("已保存，下一场会议生效"));
    // Marked to replace the notice already shown, such as a failure from an earlier attempt.
    notice.replacesShown = true;
    host->notify(notice);
}

QCoro::Task<void> SettingsPageController::reloadWorkTerms()
{
    const QPointer<SettingsPageController> self(this);
    const std::shared_ptr<const ConfigService> config = m_services.config;
    const std::shared_ptr<SettingsHost> host = m_host;
    const Result<std::optional<QList<QString>>> terms = co_await config->getWorkBackground();
    // A failed reload leaves termsLoadFailed as it was, so saving stays refused.
    if (const Fail* failure = terms.failure()) {
        cfWarn(kSettingsTag, QStringLiteral("retry getWorkBackground failed: ") + wireCode(failure->error().code()),
               failure->error().toString());
        if (self)
            host->notify(errorNotice(QStringLiteral("术语加载失败，请重试")));
        co_return;
    }
    if (!self)
        co_return;
    SettingsPageViewState next = self->state();
    // Reached only when failure() was null, so success() is not null.
    next.workTerms = terms.success()->value().value_or(QList<QString>());
    next.termsLoadFailed = false;
    self->setState(std::move(next));
}

QCoro::Task<void> SettingsPageController::openNetworkProxy()
{
    const QPointer<SettingsPageController> self(this);
    const std::shared_ptr<const SettingsService> service = m_services.settings;
    const std::shared_ptr<SettingsHost> host = m_host;
    // The host completes this when the user comes back from the proxy page; false means there was
    // nowhere to go.
    QCoro::Task<bool> opening = host->openNetworkProxy();
    const bool back = co_await opening;
    if (!back || !self)
        co_return;
    // The proxy source is reloaded before the config is read again, so the page shows what the
    // proxy page saved.
    if (self->m_services.proxyConfigChanged)
        self->m_services.proxyConfigChanged();
    const Result<ProxyConfig> proxy = co_await service->proxyConfig();
    if (const Fail* failure = proxy.failure()) {
        const QString error = describeFailure(*failure);
        cfWarn(kSettingsTag, QStringLiteral("proxyConfigGet 重读失败: ") + error, error);
        co_return;
    }
    // Checked again because the controller may have gone during the second await.
    if (!self)
        co_return;
    SettingsPageViewState next = self->state();
    next.proxy = proxy.success()->value();
    self->setState(std::move(next));
}

QCoro::Task<void> SettingsPageController::logout()
{
    // Held for the whole action: the core's logout takes the page away.
    const std::shared_ptr<MeetingController> meeting = m_services.meeting;
    const std::shared_ptr<const AccountService> account = m_services.account;
    const std::shared_ptr<SettingsHost> host = m_host;
    // Read before the question, so the wording and the forced path both reflect the meeting at the
    // time of the click.
    const std::optional<QString> meetingId = meeting->state().currentRecordingId;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> asking = host->confirm(logoutQuestion(meetingId.has_value()));
    if (!co_await asking)
        co_return;

    if (meetingId) {
        cfInfo(kAuthTag, QStringLiteral("logout (force, recording=%1)").arg(*meetingId));
        // An abort failure is reported, but the logout still goes on.
        const Result<void> aborted = co_await meeting->abortCurrentMeeting();
        if (const Fail* failure = aborted.failure()) {
            cfWarn(kAuthTag, QStringLiteral("abortCurrentMeeting failed before logout"), failure->error().toString());
            host->notify(errorNotice(QStringLiteral("会议中断失败，重启后可在首页恢复提示中处理")));
        }
    } else {
        cfInfo(kAuthTag, QStringLiteral("logout"));
    }

    const Result<void> cleared = co_await account->clearAuth();
    if (const Fail* failure = cleared.failure()) {
        // Unexpected failures get a generic message and an extra log line here; expected ones show
        // the error's own user message.
        if (failure->isUnexpected()) {
            cfError(kAuthTag, QStringLiteral("clearAuth 未预期异常: ") + describeFailure(*failure));
            host->notify(errorNotice(QStringLiteral("登出失败，请重试")));
        } else {
            host->notify(errorNotice(failure->error().userMessage()));
        }
    }
    // Runs even when clearAuth failed; its failure is only logged.
    const Result<void> forgotten = co_await account->clearCurrentAccount();
    if (const Fail* failure = forgotten.failure())
        cfError(kAuthTag, QStringLiteral("clearCurrent 失败"), describeFailure(*failure));
}

QCoro::Task<void> SettingsPageController::deleteAccount()
{
    const std::shared_ptr<SettingsHost> host = m_host;
    // Unlike logout, deletion offers no forced path while a meeting is recording; it is refused
    // outright.
    if (m_services.meeting->state().currentRecordingId) {
        host->notify(errorNotice(QStringLiteral("会议进行中，请先结束会议再注销账号")));
        co_return;
    }
    // Held for the whole action: the core's logout takes the page away.
    const std::shared_ptr<const AccountService> account = m_services.account;
    QCoro::Task<bool> asking = host->confirm(deletionQuestion());
    if (!co_await asking)
        co_return;

    cfInfo(kAuthTag, QStringLiteral("delete account requested"));
    const Result<void> deleted = co_await account->deleteAccount();
    if (const Fail* failure = deleted.failure()) {
        if (failure->isUnexpected()) {
            cfError(kAuthTag, QStringLiteral("deleteAccount 未预期异常: ") + describeFailure(*failure));
            host->notify(errorNotice(QStringLiteral("注销失败，请重试")));
        } else {
            cfError(kAuthTag, QStringLiteral("deleteAccount 失败"), failure->error().toString());
            host->notify(errorNotice(failure->error().userMessage()));
        }
        // A failed deletion stops here, so the current account is not forgotten.
        co_return;
    }
    const Result<void> forgotten = co_await account->clearCurrentAccount();
    if (const Fail* failure = forgotten.failure())
        cfError(kAuthTag, QStringLiteral("clearCurrent 失败（注销后续）"), describeFailure(*failure));
    // The core reports the logout meanwhile and the settings page goes; the
    // word must still reach the login page, or a deletion looks like a logout.
    SettingsNotice deletedNotice = successNotice(QStringLiteral("账号已注销"));
    deletedNotice.outlivesPage = true;
    host->notify(deletedNotice);
}

} // namespace cf
