/*
 * Checks the update helpers against fixed inputs. compareSemver reads a version string against the
 * running app's version, which the cases show to be 1.0.3. isHttpsUrl accepts only https addresses
 * with a host. decideAppUpdate turns an AppVersionInfo into a forced, soft or no prompt and logs
 * under the "update" tag. openExternalHttpsUrl refuses anything but https before it reaches the
 * launcher that setExternalUrlLauncher installs, and LogCapture collects each tag's log lines so
 * the tests can compare them as text.
 */
#include "core/update/app_update.h"

#include <optional>
#include <ostream>

#include <gmock/gmock.h>

#include "core/update/external_links.h"
#include "core/log_capture.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::LogCapture;
using test::runTask;

// One version string and the result expected from comparing it with the running version; nullopt
// marks a string that cannot be read.
struct SemverCase {
    const char* other;
    std::optional<int> expected;
};

// Names each case by its input string in gtest output, so a failing row shows which version it
// was.
void PrintTo(const SemverCase& c, std::ostream* os)
{
    *os << c.other;
}

class CompareSemver : public testing::TestWithParam<SemverCase> {};

TEST_P(CompareSemver, ComparesTheFirstThreeNumbers)
{
    // The sign is current minus other: a newer string gives -1 and an older one gives 1.
    EXPECT_EQ(compareSemver(QString::fromUtf8(GetParam().other)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareSemver,
                         testing::Values(SemverCase{"1.0.3", 0}, SemverCase{"1.0.4", -1}, SemverCase{"1.0.10", -1},
                                         SemverCase{"1.0.2", 1}, SemverCase{"0.9.99", 1},
                                         SemverCase{"1.1.0-beta.1", -1}, SemverCase{"1.0.3.7", 0},
                                         SemverCase{"v1.1.0", std::nullopt}, SemverCase{"1.1", std::nullopt},
                                         SemverCase{"", std::nullopt}, SemverCase{"１.１.０", std::nullopt},
                                         SemverCase{"99999999999999999999.0.0", std::nullopt}));

// An address and whether isHttpsUrl must accept it.
struct UrlCase {
    const char* text;
    bool https;
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.text;
}

class IsHttpsUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(IsHttpsUrl, NeedsTheHttpsSchemeAndAHost)
{
    EXPECT_EQ(isHttpsUrl(QString::fromUtf8(GetParam().text)), GetParam().https);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsHttpsUrl,
                         testing::Values(UrlCase{"https://example.com/download", true},
                                         UrlCase{"HTTPS://Example.com", true}, UrlCase{"http://example.com", false},
                                         UrlCase{"https://", false}, UrlCase{"https:///path", false},
                                         UrlCase{"mailto:someone@example.com", false}, UrlCase{"/etc/passwd", false},
                                         UrlCase{"file:///etc/passwd", false}, UrlCase{"", false},
                                         UrlCase{"https://exa mple.com", false}));

// The name becomes the test-name suffix. info is latest version, minimum version, notes and
// download address, in that order.
struct DecisionCase {
    const char* name;
    AppVersionInfo info;
    AppUpdateKind kind;
};

void PrintTo(const DecisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecideAppUpdate : public testing::TestWithParam<DecisionCase> {};

// On "none" the whole decision must equal AppUpdateDecision::none(), so no version, notes or
// address may leak through. Any prompt must carry those three unchanged from the info.
TEST_P(DecideAppUpdate, ForcesOffersOrStaysSilent)
{
    const LogCapture log;
    const AppUpdateDecision decision = decideAppUpdate(GetParam().info);
    EXPECT_EQ(decision.kind, GetParam().kind);
    if (decision.kind == AppUpdateKind::none) {
        EXPECT_EQ(decision, AppUpdateDecision::none());
    } else {
        EXPECT_EQ(decision.version, GetParam().info.latestVersion);
        EXPECT_EQ(decision.notes, GetParam().info.notes);
        EXPECT_EQ(decision.downloadUrl, GetParam().info.downloadUrl);
    }
}

const QString kHttps = QStringLiteral("https://example.com/d");

// TooOld: 1.0.3 is below the minimum 1.0.4, so the update is forced even with no notes and an ftp
// address. Current: latest equals 1.0.3, so there is no prompt. Newer and NewerWithSuffix: latest
// is above 1.0.3 and the minimum 1.0.0, so the prompt is soft. An unreadable latest or minimum, or
// a plain http address on a soft prompt, gives none. The lambda names each case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecideAppUpdate,
    testing::Values(
        DecisionCase{"TooOld", {QStringLiteral("1.1.0"), QStringLiteral("1.0.4"), QStringLiteral("n"), kHttps},
                     AppUpdateKind::forced},
        DecisionCase{"TooOldWithoutAddress", {QStringLiteral("1.1.0"), QStringLiteral("1.0.4"), {}, QStringLiteral("ftp://x")},
                     AppUpdateKind::forced},
        DecisionCase{"Current", {QStringLiteral("1.0.3"), QStringLiteral("1.0.0"), {}, kHttps}, AppUpdateKind::none},
        DecisionCase{"Newer", {QStringLiteral("1.0.10"), QStringLiteral("1.0.0"), QStringLiteral("改进"), kHttps},
                     AppUpdateKind::soft},
        DecisionCase{"NewerWithSuffix", {QStringLiteral("1.1.0-rc.1"), QStringLiteral("1.0.0"), {}, kHttps},
                     AppUpdateKind::soft},
        DecisionCase{"LeadingLetter", {QStringLiteral("v1.1.0"), QStringLiteral("1.0.0"), {}, kHttps}, AppUpdateKind::none},
        DecisionCase{"TwoNumbers", {QStringLiteral("1.1"), QStringLiteral("1.0.0"), {}, kHttps}, AppUpdateKind::none},
        DecisionCase{"UnreadableMinimum", {QStringLiteral("1.1.0"), QStringLiteral("x"), {}, kHttps},
                     AppUpdateKind::none},
        DecisionCase{"PlainHttp", {QStringLiteral("1.1.0"), QStringLiteral("1.0.0"), {}, QStringLiteral("http://example.com/d")},
                     AppUpdateKind::none}),
    [](const testing::TestParamInfo<DecisionCase>& param) { return param.param.name; });

// The http address must produce exactly one "update" warning naming the offered version. toString
// is checked for its "AppUpdateKind." prefix form.
TEST(DecideAppUpdate, APlainHttpAddressDropsTheSoftPromptWithOneWarning)
{
    const LogCapture log;
    decideAppUpdate({QStringLiteral("1.1.0"), QStringLiteral("1.0.0"), {}, QStringLiteral("http://example.com/d")});
    EXPECT_THAT(log.lines(QStringLiteral("update")),
                testing::ElementsAre(QStringLiteral("WARN 有新版本(1.1.0)但 downloadUrl 非法，软提示降级 none")));
    EXPECT_EQ(toString(AppUpdateKind::soft), QStringLiteral("AppUpdateKind.soft"));
}

// Replaces the launcher with a lambda that records each address it is given and reports m_failure.
// An empty m_failure means the start succeeded.
class OpenExternalHttpsUrl : public testing::Test {
protected:
    OpenExternalHttpsUrl()
    {
        setExternalUrlLauncher([this](const QString& url, QString& failure) {
            m_started.push_back(url);
            failure = m_failure;
            return m_failure.isEmpty();
        });
    }
    // Clears the launcher so no later call reaches a lambda that captures this destroyed fixture.
    ~OpenExternalHttpsUrl() override { setExternalUrlLauncher({}); }

    // Collects log lines for the whole test, across the constructor and every call.
    LogCapture m_log;
    // Every address the launcher was asked to open, in call order.
    std::vector<QString> m_started;
    // The failure text the launcher reports; tests set it before a call to simulate a failed
    // start.
    QString m_failure;
};

// Each of the four refused inputs must log its own warning, so four lines appear, and the launcher
// is never reached.
TEST_F(OpenExternalHttpsUrl, RefusesAnythingButHttpsWithoutStartingAProgram)
{
    for (const char* url : {"mailto:someone@example.com", "/home/user/file.txt", "http://example.com", "-x"})
        EXPECT_FALSE(runTask(openExternalHttpsUrl(QString::fromUtf8(url)))) << url;
    EXPECT_TRUE(m_started.empty());
    EXPECT_EQ(m_log.lines(QStringLiteral("external")).size(), 4u);
    EXPECT_EQ(m_log.lines(QStringLiteral("external")).front(), QStringLiteral("WARN 拒绝打开非 https 外链（scheme 白名单）"));
}

// A successful start logs nothing at all. A failed one returns false and puts the launcher's
// failure text into a single warning.
TEST_F(OpenExternalHttpsUrl, StartsTheBrowserOrReportsWhyItCouldNot)
{
    EXPECT_TRUE(runTask(openExternalHttpsUrl(kHttps)));
    EXPECT_THAT(m_started, testing::ElementsAre(kHttps));
    EXPECT_TRUE(m_log.records().empty());

    m_failure = QStringLiteral("No such file or directory");
    EXPECT_FALSE(runTask(openExternalHttpsUrl(kHttps)));
    EXPECT_THAT(m_log.lines(QStringLiteral("external")),
                testing::ElementsAre(QStringLiteral("WARN 外链拉起失败: No such file or directory")));
}

} // namespace
} // namespace cf
