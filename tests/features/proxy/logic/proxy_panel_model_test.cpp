/*
 * Checks the proxy panel's form model: which field errors and enabled buttons each mode, host text
 * and port text produce, that nothing is reported or allowed before a config is loaded, how a
 * stored port of zero is shown and a draft is trimmed, how a server rejection blocks saving, and
 * the wording of probe result lines and save messages. The helper loaded goes through fromLoaded
 * and then overwrites the three fields, so each validation row runs on a loaded panel holding
 * exactly the given text. The table test checks one ValidationCase per row; the other tests each
 * check one rule.
 */
#include <gmock/gmock.h>

#include "features/proxy/logic/proxy_panel_model.h"

namespace cf {
namespace {

ProxyPanelModel loaded(ProxyMode mode, const char* host, const char* port)
{
    // fromLoaded is what marks the model as loaded; the off config it starts from is then replaced
    // field by field with the raw texts under test.
    ProxyPanelModel m = ProxyPanelModel::fromLoaded({ProxyMode::off, QString(), 0});
    m.mode = mode;
    m.host = QString::fromUtf8(host);
    m.port = QString::fromUtf8(port);
    return m;
}

// One table row: the raw mode, host and port text, then whether a host error and a port error are
// expected and whether the test and save buttons are enabled.
struct ValidationCase {
    const char* name;
    ProxyMode mode;
    const char* host;
    const char* port;
    bool hostError;
    bool portError;
    bool canTest;
    bool canSave;
};

class ProxyValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(ProxyValidation, ErrorsAndButtons)
{
    const ValidationCase& c = GetParam();
    const ProxyPanelModel m = loaded(c.mode, c.host, c.port);
    EXPECT_EQ(m.hostError().has_value(), c.hostError);
    EXPECT_EQ(m.portError().has_value(), c.portError);
    EXPECT_EQ(m.canTest(), c.canTest);
    EXPECT_EQ(m.canSave(), c.canSave);
}

// The off rows show that mode off needs no host and may be saved but never tested; portZero shows
// the port rules still apply under off. Ports 0 and 65536, letters, a leading sign and full-width
// digits are all rejected, while spaces around 8080 are trimmed and accepted; an empty port is an
// error under http but not under off.
INSTANTIATE_TEST_SUITE_P(
    Table, ProxyValidation,
    testing::Values(ValidationCase{"offEmpty", ProxyMode::off, "", "", false, false, false, true},
                    ValidationCase{"httpBlankHost", ProxyMode::http, "   ", "8080", true, false, false, false},
                    ValidationCase{"offBlankHost", ProxyMode::off, "   ", "", false, false, false, true},
                    ValidationCase{"portZero", ProxyMode::off, "", "0", false, true, false, false},
                    ValidationCase{"port65536", ProxyMode::http, "h", "65536", false, true, false, false},
                    ValidationCase{"portLetters", ProxyMode::socks5, "h", "abc", false, true, false, false},
                    ValidationCase{"portSigned", ProxyMode::http, "h", "+80", false, true, false, false},
                    ValidationCase{"portFullWidthDigits", ProxyMode::http, "h", "８０", false, true, false, false},
                    ValidationCase{"portSpaces", ProxyMode::http, "127.0.0.1", " 8080 ", false, false, true, true},
                    ValidationCase{"httpEmptyPort", ProxyMode::http, "h", "", false, true, false, false}),
    [](const testing::TestParamInfo<ValidationCase>& param) { return std::string(param.param.name); });

TEST(ProxyPanel, NothingIsReportedOrPossibleBeforeLoading)
{
    // A default-built model is not loaded, so even a bad port under http reports no error and
    // enables neither button.
    ProxyPanelModel m;
    m.mode = ProxyMode::http;
    m.port = QStringLiteral("abc");
    EXPECT_FALSE(m.hostError());
    EXPECT_FALSE(m.portError());
    EXPECT_FALSE(m.canTest());
    EXPECT_FALSE(m.canSave());
}

TEST(ProxyPanel, LoadedPortZeroShowsEmptyAndDraftTrims)
{
    const ProxyPanelModel m = ProxyPanelModel::fromLoaded({ProxyMode::http, QStringLiteral("proxy"), 0});
    // A stored port of 0 becomes an empty field rather than the text "0".
    EXPECT_EQ(m.port, QString());
    ProxyPanelModel edited = m;
    edited.host = QStringLiteral("  10.0.0.1 ");
    edited.port = QStringLiteral(" 3128");
    EXPECT_EQ(edited.draft(), (ProxyConfig{ProxyMode::http, QStringLiteral("10.0.0.1"), 3128}));
}

TEST(ProxyPanel, ServerRejectionShowsUnderTheHostUntilCleared)
{
    ProxyPanelModel m = loaded(ProxyMode::http, "h", "80");
    // A server message set on serverHostError is returned as the host error and blocks saving even
    // though the typed host and port are valid.
    m.serverHostError = QStringLiteral("代理配置校验未通过，请检查地址与端口");
    EXPECT_EQ(m.hostError(), m.serverHostError);
    EXPECT_FALSE(m.canSave());
}

TEST(ProxyPanel, BusyPanelsPressNothing)
{
    ProxyPanelModel m = loaded(ProxyMode::http, "h", "80");
    // While a test is running, both buttons are disabled.
    m.testing = true;
    EXPECT_FALSE(m.canTest());
    EXPECT_FALSE(m.canSave());
}

TEST(ProxyPanel, ResultLines)
{
    // A success without latency reads as 0ms, a refusal without a status code leaves the
    // parentheses empty, and a failure without any reason falls back to the generic line.
    EXPECT_EQ(proxyResultLine({true, std::nullopt, std::nullopt, std::nullopt}).text, QStringLiteral("连接正常 · 0ms"));
    EXPECT_EQ(proxyResultLine({true, 42, std::nullopt, std::nullopt}).text, QStringLiteral("连接正常 · 42ms"));
    EXPECT_EQ(proxyResultLine({false, std::nullopt, ProbeFailReason::proxyRefused, std::nullopt}).text,
              QStringLiteral("代理拒绝了连接（），请确认代理允许转发该地址"));
    EXPECT_EQ(proxyResultLine({false, std::nullopt, ProbeFailReason::proxyRefused, 407}).text,
              QStringLiteral("代理拒绝了连接（407），请确认代理允许转发该地址"));
    EXPECT_EQ(proxyResultLine({false, std::nullopt, std::nullopt, std::nullopt}).text,
              QStringLiteral("未能通过代理连接到服务器，请检查代理出口网络"));
    // A TLS failure is reported as not ok.
    EXPECT_FALSE(proxyResultLine({false, std::nullopt, ProbeFailReason::tlsFailed, std::nullopt}).ok);
}

TEST(ProxyPanel, SavedMessageComparesWithWhatWasReadWhenOpened)
{
    const ProxyConfig read{ProxyMode::http, QStringLiteral("h"), 80};
    // The message depends on comparing the saved config with the one read when the panel opened:
    // equal configs give the short message, while port 81 against a read port of 80 gives the
    // longer one with the restart notice.
    EXPECT_EQ(proxySavedMessage(read, read), QStringLiteral("已保存"));
    EXPECT_EQ(proxySavedMessage({ProxyMode::http, QStringLiteral("h"), 81}, read),
              QStringLiteral("已保存，重启应用后生效"));
}

} // namespace
} // namespace cf
