/*
 * Derives the proxy form's validation messages, the config to send and the result text from the
 * plain ProxyPanelModel fields. Host and port are kept as the typed text. parseProxyPort turns the
 * port text into a number only when it is one to five ASCII digits with a value from 1 to 65535.
 * Nothing is flagged before loaded is set, and with mode off an empty host or port is accepted.
 */
#include "features/proxy/logic/proxy_panel_model.h"

namespace cf {

namespace {

const QString kPortError = QStringLiteral("请输入 1-65535 的端口号");

} // namespace

std::optional<quint16> parseProxyPort(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Five digits is the most a valid port can have, and the cap also keeps the loop from
    // overflowing int. " 8080 " trims to 8080 and "080" gives 80, while "65536" passes this check
    // but fails the range test and "0" fails it too.
    if (trimmed.isEmpty() || trimmed.size() > 5)
        return std::nullopt;
    int value = 0;
    for (QChar c : trimmed) {
        // Explicit ASCII: QString::toInt would also take a sign or other digits.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

std::optional<QString> ProxyPanelModel::hostError() const
{
    if (!loaded || mode == ProxyMode::off)
        return std::nullopt;
    // The core's message from the last save wins over the local check until the next edit clears
    // it.
    if (serverHostError)
        return serverHostError;
    if (host.trimmed().isEmpty())
        return QStringLiteral("请输入代理主机地址");
    return std::nullopt;
}

std::optional<QString> ProxyPanelModel::portError() const
{
    if (!loaded)
        return std::nullopt;
    // A non-empty port is checked in every mode, so with mode off "abc" is still an error but ""
    // is not.
    if (!port.trimmed().isEmpty())
        return parseProxyPort(port) ? std::nullopt : std::optional<QString>(kPortError);
    return mode == ProxyMode::off ? std::nullopt : std::optional<QString>(kPortError);
}

ProxyConfig ProxyPanelModel::draft() const
{
    // An empty or invalid port is sent as 0, the same value that fromLoaded turns back into an
    // empty field.
    return ProxyConfig{mode, host.trimmed(), parseProxyPort(port).value_or(0)};
}

ProxyPanelModel ProxyPanelModel::fromLoaded(const ProxyConfig& config)
{
    ProxyPanelModel model;
    model.mode = config.mode;
    model.host = config.host;
    model.port = config.port == 0 ? QString() : QString::number(config.port);
    model.loadedConfig = config;
    model.loaded = true;
    return model;
}

ProxyResultLine proxyResultLine(const ProxyProbeResult& result)
{
    if (result.ok)
        return {QStringLiteral("连接正常 · %1ms").arg(result.latencyMs.value_or(0)), true};
    // A failure without a reason is treated as gatewayUnreachable and falls through to the general
    // message below.
    switch (result.failReason.value_or(ProbeFailReason::gatewayUnreachable)) {
    case ProbeFailReason::proxyUnreachable:
        return {QStringLiteral("无法连接到代理，请确认代理已启动且地址正确"), false};
    case ProbeFailReason::proxyRefused:
        return {QStringLiteral("代理拒绝了连接（%1），请确认代理允许转发该地址")
                    .arg(result.proxyStatus ? QString::number(*result.proxyStatus) : QString()),
                false};
    case ProbeFailReason::tlsFailed:
        return {QStringLiteral("通过代理的加密连接失败，请确认代理未拦截 Confera"), false};
    case ProbeFailReason::gatewayUnreachable:
        break;
    }
    return {QStringLiteral("未能通过代理连接到服务器，请检查代理出口网络"), false};
}

QString proxySavedMessage(const ProxyConfig& saved, const ProxyConfig& loaded)
{
    // Saving values equal to the loaded config gives only "已保存"; any difference adds the restart
    // note.
    return saved == loaded ? QStringLiteral("已保存") : QStringLiteral("已保存，重启应用后生效");
}

} // namespace cf
