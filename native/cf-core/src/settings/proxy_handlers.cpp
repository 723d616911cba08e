// The network proxy setting of the open account and the connection test.
// There is no cloud gateway on this machine: a test reaches the proxy for
// real, and then reports honestly that the gateway behind it was not
// reached.

#include "common/core_error.h"
#include "settings/settings_area.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cfcore/generated/core_types_wire.h"
#include "settings/settings_store.h"

namespace cfcore {

namespace {

// These keys sit under the "core." prefix, so configGet and configSet refuse them. The port is
// stored as decimal text and parsed again on each read.
constexpr char kProxyModeKey[] = "core.proxy_mode";
constexpr char kProxyHostKey[] = "core.proxy_host";
constexpr char kProxyPortKey[] = "core.proxy_port";
// The time-out applies to each resolved address in turn. A name with several unreachable addresses
// can therefore take a multiple of it.
constexpr auto kConnectTimeout = std::chrono::seconds(3);

// This function and modeFromName round-trip the three modes. Any other stored text reads back as
// off.
const char* modeName(ProxyMode mode)
{
    switch (mode) {
    case ProxyMode::http: return "http";
    case ProxyMode::socks5: return "socks5";
    case ProxyMode::off: break;
    }
    return "off";
}

ProxyMode modeFromName(const std::string& name)
{
    if (name == "http")
        return ProxyMode::http;
    if (name == "socks5")
        return ProxyMode::socks5;
    return ProxyMode::off;
}

// A host name or address: no blanks or control characters, at most 253
// bytes. Anything else is refused before it is stored.
bool isPlausibleHost(const std::string& host)
{
    // 253 bytes is the longest DNS host name. Rejecting '/' and '@' refuses URL and user@host
    // forms as well as blanks.
    if (host.empty() || host.size() > 253)
        return false;
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '@')
            return false;
    }
    return true;
}

// Connects to host:port within the time-out; true when the proxy answered.
bool proxyAcceptsConnections(const std::string& host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // No address family is set in the hints, so both IPv4 and IPv6 results can come back. A name
    // that fails to resolve counts as not reached.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool reached = false;
    // Tries each resolved address in order and stops at the first that connects.
    for (addrinfo* a = found; a && !reached; a = a->ai_next) {
        // The socket is non-blocking, so connect returns EINPROGRESS at once and poll below bounds
        // the wait.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            reached = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // poll returns 1 once the socket is writable and 0 on time-out, which leaves reached
            // false. SO_ERROR then tells whether the connect actually succeeded.
            if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kConnectTimeout).count())) == 1) {
                int error = 0;
                socklen_t length = sizeof error;
                reached = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return reached;
}

} // namespace

void SettingsArea::proxyConfigGet(Call<ProxyConfig> call, ProxyConfigGetArgs)
{
    answerOrFail(call, [&](auto& c) {
        const Database& db = m_context.database();
        // Missing rows read as mode off, an empty host and port 0.
        ProxyConfig config{modeFromName(readSetting(db, kProxyModeKey).value_or("off")),
                           readSetting(db, kProxyHostKey).value_or(""), 0};
        const std::string port = readSetting(db, kProxyPortKey).value_or("0");
        const long value = std::strtol(port.c_str(), nullptr, 10);
        // For example, "8080" gives 8080, while "0", "70000" or "abc" (which strtol turns into 0)
        // give 0.
        config.port = value > 0 && value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
        c.ok(config);
    });
}

void SettingsArea::proxyConfigSet(Call<void> call, ProxyConfigSetArgs args)
{
    const ProxyConfig& config = args.config;
    // With mode off, the host and port are not checked and are stored exactly as given.
    if (config.mode != ProxyMode::off) {
        if (!isPlausibleHost(config.host)) {
            call.error(CoreErrorCode::proxyConfigInvalid, "代理主机地址无效");
            return;
        }
        if (config.port == 0) {
            call.error(CoreErrorCode::proxyConfigInvalid, "代理端口无效");
            return;
        }
    }
    answerOrFail(call, [&](auto& c) {
        const Database& db = m_context.database();
        writeSetting(db, kProxyModeKey, modeName(config.mode));
        writeSetting(db, kProxyHostKey, config.host);
        writeSetting(db, kProxyPortKey, std::to_string(config.port));
        c.ok();
    });
}

void SettingsArea::proxyTestConnection(Call<ProxyProbeResult> call, ProxyTestConnectionArgs args)
{
    // These are the same checks proxyConfigSet applies, plus a refusal of mode off, since there is
    // nothing to test.
    if (args.mode == ProxyMode::off || !isPlausibleHost(args.host) || args.port == 0) {
        call.error(CoreErrorCode::proxyConfigInvalid, "代理配置校验未通过，请检查地址与端口");
        return;
    }
    // The connection attempt may take seconds: not on the worker.
    std::thread([call = std::move(call), host = args.host, port = args.port]() mutable {
        // The call and a copy of host and port move into a detached thread, which answers on its
        // own. The result starts as proxyUnreachable and becomes gatewayUnreachable only after a
        // TCP connect to the proxy succeeds. The first field stays false either way.
        ProxyProbeResult result{false, std::nullopt, ProbeFailReason::proxyUnreachable, std::nullopt};
        if (proxyAcceptsConnections(host, port))
            result.failReason = ProbeFailReason::gatewayUnreachable;
        call.ok(result);
    }).detach();
}

} // namespace cfcore
