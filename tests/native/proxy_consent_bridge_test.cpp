// The stand-in core's proxy setting, connection test and consent, through
// the real bridge.

#include <gmock/gmock.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::runTask;

// A listening loopback socket; port() is where it listens.
class LoopbackListener {
public:
    // Opens a TCP socket and binds it to the loopback address. The value-initialized address
    // leaves sin_port at zero, so the kernel picks a free port, and getsockname reads that port
    // back. The backlog of 4 lets the kernel finish handshakes even though nothing ever calls
    // accept.
    LoopbackListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname fills sin_port in network byte order, so ntohs turns it into the host number
        // that port() returns.
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { close(); }
    // Setting m_fd to -1 makes a second call do nothing. A test can therefore close early to free
    // the port, and the destructor will not close the descriptor again.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

class ProxyConsentTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!s_api)
            s_api = test::sharedStandInCore(QStringLiteral("_unauth")).api;
    }
    static const ConferaApi& api() { return *s_api; }
    static inline std::shared_ptr<ConferaApi> s_api;
};

TEST_F(ProxyConsentTest, ProxySettingIsOffUntilStoredAndInvalidOnesAreRefused)
{
    // Expects the stored setting to start as off, with an empty host and port 0. That holds only
    // while no earlier test in the process has stored one.
    EXPECT_EQ(runTask(api().proxyConfigGet()), (ProxyConfig{ProxyMode::off, QString(), 0}));

    runTask(api().proxyConfigSet({ProxyMode::http, QStringLiteral("127.0.0.1"), 8888}));
    EXPECT_EQ(runTask(api().proxyConfigGet()), (ProxyConfig{ProxyMode::http, QStringLiteral("127.0.0.1"), 8888}));

    // Each setting is refused for a single reason: the first has an empty host, the second a host
    // containing a space, and the third port 0.
    for (const ProxyConfig& bad : {ProxyConfig{ProxyMode::http, QString(), 80},
                                   ProxyConfig{ProxyMode::socks5, QStringLiteral("a b"), 1080},
                                   ProxyConfig{ProxyMode::http, QStringLiteral("proxy"), 0}}) {
        try {
            runTask(api().proxyConfigSet(bad));
            // ADD_FAILURE rather than FAIL, so the loop still tries the remaining bad settings
            // after one is wrongly stored.
            ADD_FAILURE() << "stored " << bad.host.toStdString();
        } catch (const ApiError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("PROXY_CONFIG_INVALID"));
        }
    }
    EXPECT_EQ(runTask(api().proxyConfigGet()).port, 8888) << "a refused setting changes nothing";

    // Storing off again leaves the shared core as this test found it, so later tests see no proxy.
    runTask(api().proxyConfigSet({ProxyMode::off, QString(), 0}));
    EXPECT_EQ(runTask(api().proxyConfigGet()).mode, ProxyMode::off);
}

TEST_F(ProxyConsentTest, ConnectionTestReachesTheProxyButNotAGatewayThatIsNotHere)
{
    // The kernel completes the TCP handshake into the backlog, so the probe does reach a proxy.
    // Nothing answers beyond that, and the result must then blame the gateway rather than the
    // proxy.
    LoopbackListener listening;
    const ProxyProbeResult reached =
        runTask(api().proxyTestConnection(ProxyMode::http, QStringLiteral("127.0.0.1"), listening.port()));
    EXPECT_FALSE(reached.ok);
    EXPECT_EQ(reached.failReason, ProbeFailReason::gatewayUnreachable);

    // Binding and then closing yields a loopback port on which nothing listens, so connecting to
    // it is refused. The test expects that case to be reported as proxyUnreachable.
    LoopbackListener closed;
    const std::uint16_t port = closed.port();
    closed.close();
    const ProxyProbeResult refused =
        runTask(api().proxyTestConnection(ProxyMode::socks5, QStringLiteral("127.0.0.1"), port));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failReason, ProbeFailReason::proxyUnreachable);
}

TEST_F(ProxyConsentTest, SensitiveConsentIsAbsentUntilGiven)
{
    // Expects no consent on the shared core before this test gives it, so no earlier test may give
    // consent.
    EXPECT_EQ(runTask(api().sensitiveConsentVersion()), std::nullopt);
    runTask(api().giveSensitiveConsent(QStringLiteral("1.3")));
    EXPECT_EQ(runTask(api().sensitiveConsentVersion()), QStringLiteral("1.3"));
}

} // namespace
} // namespace cf
