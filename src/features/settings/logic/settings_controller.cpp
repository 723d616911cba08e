#include "features/settings/logic/settings_controller.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include <QHashFunctions>

#include "core/config/config_keys.h"
#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/errors/guard_service_call.h"
#include "core/errors/result.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/providers/per_account_providers.h"
#include "core/session/meeting_controller.h"
#include "core/stats/stats.h"
#include "features/settings/logic/account_service.h"
#include "features/settings/logic/settings_host.h"
#include "features/settings/logic/settings_service.h"
#include "features/settings/logic/settings_writer.h"

namespace cf {

namespace {

const QString kSettingsTag = QStringLiteral("settings");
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

QString boolText(bool value)
{
    return formatBool(value);
}

using StoredSettings = QList<std::pair<QString, Result<std::optional<QString>>>>;

template <typename T>
QCoro::Task<void> readInto(const PreferencesService& preferences, const Setting<T>& setting, StoredSettings& into)
{
    Result<std::optional<QString>> value = co_await preferences.readStored(setting);
    into.push_back({setting.keyText(), std::move(value)});
}

// In the order of storedSettingKeys().
QCoro::Task<StoredSettings> readStoredSettings(std::shared_ptr<const PreferencesService> preferences)
{
    StoredSettings stored;
    co_await readInto(*preferences, settings::noteStyle, stored);
    co_await readInto(*preferences, settings::recordingEnabled, stored);
    co_await readInto(*preferences, settings::autoPauseEnabled, stored);
    co_await readInto(*preferences, settings::autoPauseMinutes, stored);
    co_await readInto(*preferences, settings::pauseTimeoutMinutes, stored);
    co_await readInto(*preferences, settings::closeBehavior, stored);
    co_await readInto(*preferences, settings::asrLanguage, stored);
    co_return stored;
}

} // namespace

QString toString(CloseBehavior behavior)
{
    return QStringLiteral("CloseBehavior.") + storedText(behavior);
}

QString SettingsViewState::toString() const
{
    return QStringLiteral("SettingsViewState(noteStyle: %1, recordingEnabled: %2, autoPauseEnabled: %3, "
                          "autoPauseMinutes: %4, pauseTimeoutMinutes: %5, closeBehavior: %6, asrLanguage: %7, "
                          "cloudFeaturesEnabled: %8, statsEnabled: %9)")
        .arg(cf::toString(noteStyle), boolText(recordingEnabled), boolText(autoPauseEnabled),
             QString::number(autoPauseMinutes), QString::number(pauseTimeoutMinutes), cf::toString(closeBehavior),
             cf::toString(asrLanguage), boolText(cloudFeaturesEnabled), boolText(statsEnabled));
}

size_t qHash(const SettingsViewState& state, size_t seed) noexcept
{
    // The type's name goes in first, so that a settings value never hashes
    // like another value made of the same fields.
    return qHashMulti(seed, QStringLiteral("SettingsViewState"), static_cast<int>(state.noteStyle),
                      state.recordingEnabled, state.autoPauseEnabled, state.autoPauseMinutes, state.pauseTimeoutMinutes,
                      static_cast<int>(state.closeBehavior), static_cast<int>(state.asrLanguage),
                      state.cloudFeaturesEnabled, state.statsEnabled);
}

const QList<QString>& storedSettingKeys()
{
    static const QList<QString> keys{
        settings::noteStyle.keyText(),           settings::recordingEnabled.keyText(),
        settings::autoPauseEnabled.keyText(),    settings::autoPauseMinutes.keyText(),
        settings::pauseTimeoutMinutes.keyText(), settings::closeBehavior.keyText(),
        settings::asrLanguage.keyText(),
    };
    return keys;
}

QString storedSettingText(const SettingsViewState& state, QStringView key)
{
    if (key == QLatin1String(settings::noteStyle.key))
        return settings::noteStyle.format(state.noteStyle);
    if (key == QLatin1String(settings::recordingEnabled.key))
        return settings::recordingEnabled.format(state.recordingEnabled);
    if (key == QLatin1String(settings::autoPauseEnabled.key))
        return settings::autoPauseEnabled.format(state.autoPauseEnabled);
    if (key == QLatin1String(settings::autoPauseMinutes.key))
        return settings::autoPauseMinutes.format(state.autoPauseMinutes);
    if (key == QLatin1String(settings::pauseTimeoutMinutes.key))
        return settings::pauseTimeoutMinutes.format(state.pauseTimeoutMinutes);
    if (key == QLatin1String(settings::closeBehavior.key))
        return settings::closeBehavior.format(state.closeBehavior);
    if (key == QLatin1String(settings::asrLanguage.key))
        return settings::asrLanguage.format(state.asrLanguage);
    return {};
}

void applyStoredSetting(SettingsController& controller, QStringView key, const std::optional<QString>& stored)
{
    // The flags and the language fall back to their defaults; the others
    // keep the current value when nothing readable is stored.
    if (key == QLatin1String(settings::noteStyle.key)) {
        if (stored && settings::noteStyle.parse(*stored) == NoteStyle::detailed)
            controller.setNoteStyle(NoteStyle::detailed);
        return;
    }
    if (key == QLatin1String(settings::recordingEnabled.key)) {
        controller.setRecordingEnabled(settings::recordingEnabled.valueOf(stored));
        return;
    }
    if (key == QLatin1String(settings::autoPauseEnabled.key)) {
        controller.setAutoPauseEnabled(settings::autoPauseEnabled.valueOf(stored));
        return;
    }
    if (key == QLatin1String(settings::autoPauseMinutes.key)) {
        if (stored)
            if (const std::optional<int> minutes = settings::autoPauseMinutes.parse(*stored))
                controller.setAutoPauseMinutes(*minutes);
        return;
    }
    if (key == QLatin1String(settings::pauseTimeoutMinutes.key)) {
        if (stored)
            if (const std::optional<int> minutes = settings::pauseTimeoutMinutes.parse(*stored))
                controller.setPauseTimeoutMinutes(*minutes);
        return;
    }
    if (key == QLatin1String(settings::closeBehavior.key)) {
        if (stored)
            controller.setCloseBehavior(settings::closeBehavior.valueOf(stored));
        return;
    }
    if (key == QLatin1String(settings::asrLanguage.key))
        controller.setAsrLanguage(settings::asrLanguage.valueOf(stored));
}

SettingsController::SettingsController()
    : SettingsController(SettingsDependencies{})
{
}

SettingsController::SettingsController(SettingsDependencies dependencies)
    : StateController<SettingsViewState>(kDefaultSettingsViewState)
    , m_dependencies(std::move(dependencies))
{
}

SettingsController::~SettingsController() = default;

void SettingsController::setNoteStyle(NoteStyle style)
{
    SettingsViewState next = state();
    next.noteStyle = style;
    setState(next);
}

void SettingsController::setRecordingEnabled(bool enabled)
{
    SettingsViewState next = state();
    next.recordingEnabled = enabled;
    setState(next);
}

void SettingsController::toggleRecordingEnabled()
{
    setRecordingEnabled(!state().recordingEnabled);
}

void SettingsController::setAutoPauseEnabled(bool enabled)
{
    SettingsViewState next = state();
    next.autoPauseEnabled = enabled;
    setState(next);
}

void SettingsController::setAutoPauseMinutes(int minutes)
{
    SettingsViewState next = state();
    next.autoPauseMinutes = std::clamp(minutes, kAutoPauseMinutesMin, kAutoPauseMinutesMax);
    setState(next);
}

void SettingsController::setPauseTimeoutMinutes(int minutes)
{
    SettingsViewState next = state();
    next.pauseTimeoutMinutes = std::clamp(minutes, kPauseTimeoutMinutesMin, kPauseTimeoutMinutesMax);
    setState(next);
}

void SettingsController::setCloseBehavior(CloseBehavior behavior)
{
    SettingsViewState next = state();
    next.closeBehavior = behavior;
    setState(next);
}

void SettingsController::setAsrLanguage(AsrLanguage language)
{
    SettingsViewState next = state();
    next.asrLanguage = language;
    setState(next);
}

void SettingsController::setCloudFeaturesEnabled(bool enabled)
{
    SettingsViewState next = state();
    next.cloudFeaturesEnabled = enabled;
    setState(next);
}

void SettingsController::setStatsEnabled(bool enabled)
{
    SettingsViewState next = state();
    next.statsEnabled = enabled;
    setState(next);
}

QCoro::Task<std::optional<SettingsLoadOutcome>> SettingsController::load(std::shared_ptr<SettingsHost> host)
{
    const std::shared_ptr<const ConfigService> config = m_dependencies.config();
    const std::shared_ptr<const SettingsService> service = m_dependencies.settings();
    bool loadFailed = false;

    QCoro::Task<StoredSettings> reading = readStoredSettings(m_dependencies.preferences());
    const StoredSettings stored = co_await reading;

    const Result<bool> cloudRead = co_await service->cloudFeaturesEnabled();
    const bool cloud = flagOrFalse(cloudRead, QStringLiteral("cloudFeaturesEnabled 读取失败: "), loadFailed);
    const Result<bool> statsRead = co_await service->statsEnabled();
    const bool stats = flagOrFalse(statsRead, QStringLiteral("statsEnabled 读取失败: "), loadFailed);
    const Result<ProxyConfig> proxy = co_await service->proxyConfig();
    if (const Success<ProxyConfig>* success = proxy.success()) {
        host->showProxy(success->value());
    } else {
        const QString error = describeFailure(*proxy.failure());
        cfWarn(kSettingsTag, QStringLiteral("proxyConfigGet 读取失败: ") + error, error);
    }
    const Result<std::optional<QList<QString>>> terms = co_await config->getWorkBackground();

    if (!host->isShown())
        co_return std::nullopt;
    for (const auto& [key, result] : stored) {
        if (const auto* success = result.success())
            applyStoredSetting(*this, key, success->value());
        else
            loadFailed = true;
    }
    setCloudFeaturesEnabled(cloud);
    setStatsEnabled(stats);
    SettingsLoadOutcome outcome;
    if (const auto* success = terms.success()) {
        outcome.workTerms = success->value().value_or(QList<QString>());
    } else {
        loadFailed = true;
        outcome.termsLoadFailed = true;
    }
    if (loadFailed)
        outcome.notice = errorNotice(QStringLiteral("设置加载失败，显示为默认值"));
    co_return outcome;
}

void SettingsController::followWrites(const PreferencesService& preferences)
{
    preferences.listen<NoteStyle>(settings::noteStyle, this, [this](const NoteStyle& value) { setNoteStyle(value); });
    preferences.listen<bool>(settings::recordingEnabled, this, [this](const bool& value) { setRecordingEnabled(value); });
    preferences.listen<bool>(settings::autoPauseEnabled, this, [this](const bool& value) { setAutoPauseEnabled(value); });
    preferences.listen<int>(settings::autoPauseMinutes, this, [this](const int& value) { setAutoPauseMinutes(value); });
    preferences.listen<int>(settings::pauseTimeoutMinutes, this,
                            [this](const int& value) { setPauseTimeoutMinutes(value); });
    preferences.listen<CloseBehavior>(settings::closeBehavior, this,
                                      [this](const CloseBehavior& value) { setCloseBehavior(value); });
    preferences.listen<AsrLanguage>(settings::asrLanguage, this,
                                    [this](const AsrLanguage& value) { setAsrLanguage(value); });
}

void SettingsController::persist(const QString& key, std::shared_ptr<SettingsHost> host)
{
    SettingsWriter& writer = *m_dependencies.writer();
    SettingsWriter::FailureHandler onFail = [host = std::move(host)](const QString& failedKey,
                                                                     const CfException& error) {
        cfWarn(kSettingsTag, QStringLiteral("persist %1 failed: %2").arg(failedKey, wireCode(error.code())),
               error.toString());
        host->notify(errorNotice(QStringLiteral("设置保存失败，重启后可能回退：") + error.userMessage()));
    };
    const SettingsViewState& now = state();
    if (key == settings::noteStyle.keyText())
        writer.write(settings::noteStyle, now.noteStyle, std::move(onFail));
    else if (key == settings::recordingEnabled.keyText())
        writer.write(settings::recordingEnabled, now.recordingEnabled, std::move(onFail));
    else if (key == settings::autoPauseEnabled.keyText())
        writer.write(settings::autoPauseEnabled, now.autoPauseEnabled, std::move(onFail));
    else if (key == settings::autoPauseMinutes.keyText())
        writer.write(settings::autoPauseMinutes, now.autoPauseMinutes, std::move(onFail));
    else if (key == settings::pauseTimeoutMinutes.keyText())
        writer.write(settings::pauseTimeoutMinutes, now.pauseTimeoutMinutes, std::move(onFail));
    else if (key == settings::closeBehavior.keyText())
        writer.write(settings::closeBehavior, now.closeBehavior, std::move(onFail));
    else if (key == settings::asrLanguage.keyText())
        writer.write(settings::asrLanguage, now.asrLanguage, std::move(onFail));
}

QCoro::Task<void> SettingsController::toggleCloudFeatures(bool enabled, std::shared_ptr<SettingsHost> host)
{
    const std::shared_ptr<const SettingsService> service = m_dependencies.settings();
    setCloudFeaturesEnabled(enabled);
    const Result<void> saved = co_await service->setCloudFeaturesEnabled(enabled);
    if (saved.isSuccess()) {
        Stats::logCount(QStringLiteral("cloud_features_toggled"), {{QStringLiteral("value"), onOff(enabled)}});
        co_return;
    }
    const QString error = describeFailure(*saved.failure());
    cfError(kSettingsTag, QStringLiteral("setCloudFeaturesEnabled 失败: ") + error, error);
    setCloudFeaturesEnabled(!enabled);
    host->notify(errorNotice(QStringLiteral("云端功能开关保存失败，功能仍处于") +
                       (enabled ? QStringLiteral("关闭") : QStringLiteral("开启")) + QStringLiteral("状态，请重试")));
}

QCoro::Task<void> SettingsController::toggleStats(bool enabled, std::shared_ptr<SettingsHost> host)
{
    const std::shared_ptr<const SettingsService> service = m_dependencies.settings();
    setStatsEnabled(enabled);
    const Result<void> saved = co_await service->setStatsEnabled(enabled);
    if (saved.isSuccess())
        co_return;
    const QString error = describeFailure(*saved.failure());
    cfError(kSettingsTag, QStringLiteral("setStatsEnabled 失败: ") + error, error);
    bool actual = !enabled;
    const Result<bool> readBack = co_await service->statsEnabled();
    if (const Success<bool>* success = readBack.success()) {
        actual = success->value();
    } else {
        const QString readError = describeFailure(*readBack.failure());
        cfError(kSettingsTag, QStringLiteral("statsEnabled 回读失败，按翻转回滚: ") + readError, readError);
    }
    setStatsEnabled(actual);
    host->notify(errorNotice(QStringLiteral("统计开关保存失败，统计仍处于") +
                       (actual ? QStringLiteral("开启") : QStringLiteral("关闭")) + QStringLiteral("状态，请重试")));
}

QCoro::Task<void> SettingsController::resetAnonId(std::shared_ptr<SettingsHost> host)
{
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

QCoro::Task<SettingsNotice> SettingsController::saveWorkTerms(QList<QString> terms)
{
    const std::shared_ptr<const ConfigService> config = m_dependencies.config();
    const Result<void> saved = co_await config->setWorkBackground(terms);
    if (const Fail* failure = saved.failure()) {
        co_return errorNotice(QStringLiteral("保存失败：") + failure->error().userMessage() +
                              QStringLiteral("（本次更改未保存）"));
    }
    Stats::logCount(QStringLiteral("terms_edited"), {});
    co_return successNotice(QStringLiteral("已保存，下一场会议生效"));
}

QCoro::Task<SettingsTermsReload> SettingsController::reloadWorkTerms()
{
    const std::shared_ptr<const ConfigService> config = m_dependencies.config();
    const Result<std::optional<QList<QString>>> terms = co_await config->getWorkBackground();
    if (const Fail* failure = terms.failure()) {
        cfWarn(kSettingsTag, QStringLiteral("retry getWorkBackground failed: ") + wireCode(failure->error().code()),
               failure->error().toString());
        co_return SettingsTermsReload{std::nullopt, errorNotice(QStringLiteral("术语加载失败，请重试"))};
    }
    co_return SettingsTermsReload{terms.success()->value().value_or(QList<QString>()), SettingsNotice{}};
}

QCoro::Task<std::optional<ProxyConfig>> SettingsController::reloadProxyConfig()
{
    const std::shared_ptr<const SettingsService> service = m_dependencies.settings();
    const Result<ProxyConfig> proxy = co_await service->proxyConfig();
    if (const Fail* failure = proxy.failure()) {
        const QString error = describeFailure(*failure);
        cfWarn(kSettingsTag, QStringLiteral("proxyConfigGet 重读失败: ") + error, error);
        co_return std::nullopt;
    }
    co_return proxy.success()->value();
}

QCoro::Task<void> SettingsController::logout(std::shared_ptr<SettingsHost> host)
{
    const std::shared_ptr<MeetingController> meeting = m_dependencies.meeting();
    const auto accountSource = m_dependencies.account;
    const std::optional<QString> meetingId = meeting->state().currentRecordingId;
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<bool> asking = host->confirm(logoutQuestion(meetingId.has_value()));
    if (!co_await asking)
        co_return;

    if (meetingId) {
        cfInfo(kAuthTag, QStringLiteral("logout (force, recording=%1)").arg(*meetingId));
        const Result<void> aborted = co_await meeting->abortCurrentMeeting();
        if (const Fail* failure = aborted.failure()) {
            cfWarn(kAuthTag, QStringLiteral("abortCurrentMeeting failed before logout"), failure->error().toString());
            host->notify(errorNotice(QStringLiteral("会议中断失败，重启后可在首页恢复提示中处理")));
        }
    } else {
        cfInfo(kAuthTag, QStringLiteral("logout"));
    }

    const std::shared_ptr<const AccountService> account = accountSource();
    const Result<void> cleared = co_await account->clearAuth();
    if (const Fail* failure = cleared.failure()) {
        if (failure->isUnexpected()) {
            cfError(kAuthTag, QStringLiteral("clearAuth 未预期异常: ") + describeFailure(*failure));
            host->notify(errorNotice(QStringLiteral("登出失败，请重试")));
        } else {
            host->notify(errorNotice(failure->error().userMessage()));
        }
    }
    const Result<void> forgotten = co_await account->clearCurrentAccount();
    if (const Fail* failure = forgotten.failure())
        cfError(kAuthTag, QStringLiteral("clearCurrent 失败"), describeFailure(*failure));
}

QCoro::Task<void> SettingsController::deleteAccount(std::shared_ptr<SettingsHost> host)
{
    if (m_dependencies.meeting()->state().currentRecordingId) {
        host->notify(errorNotice(QStringLiteral("会议进行中，请先结束会议再注销账号")));
        co_return;
    }
    const auto accountSource = m_dependencies.account;
    QCoro::Task<bool> asking = host->confirm(deletionQuestion());
    if (!co_await asking)
        co_return;

    cfInfo(kAuthTag, QStringLiteral("delete account requested"));
    const std::shared_ptr<const AccountService> account = accountSource();
    const Result<void> deleted = co_await account->deleteAccount();
    if (const Fail* failure = deleted.failure()) {
        if (failure->isUnexpected()) {
            cfError(kAuthTag, QStringLiteral("deleteAccount 未预期异常: ") + describeFailure(*failure));
            host->notify(errorNotice(QStringLiteral("注销失败，请重试")));
        } else {
            cfError(kAuthTag, QStringLiteral("deleteAccount 失败"), failure->error().toString());
            host->notify(errorNotice(failure->error().userMessage()));
        }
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

const ControllerProvider<SettingsController> settingsControllerProvider("settingsControllerProvider", [](Ref ref) {
    auto controller = std::make_shared<SettingsController>(SettingsDependencies{
        [ref] { return ref.read(configServiceProvider); },
        [ref] { return ref.read(settingsServiceProvider); },
        [ref] { return ref.read(accountServiceProvider); },
        [ref] { return ref.read(settingsWriterProvider); },
        [ref] { return ref.controller(meetingControllerProvider); },
        [ref] { return ref.read(preferencesServiceProvider); },
    });
    controller->followWrites(*ref.read(preferencesServiceProvider));
    return controller;
});

namespace {
const PerAccountRegistration settingsControllerReset(PerAccountRank::settingsController, settingsControllerProvider);
} // namespace

} // namespace cf
