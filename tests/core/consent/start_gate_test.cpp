// The gate before a start over a scripted switch and a fake screen.

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>

#include <QObject>

#include "core/consent/start_gate.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::ready;
using test::runTask;

// Fake screen for the gate. isShown reports shown, offerCloudSettings counts each offer and
// returns choice, and openCloudSettings counts each opening.
class FakeGateHost final : public StartGateHost {
public:
    bool isShown() const override { return shown; }
    QCoro::Task<CloudOffChoice> offerCloudSettings() override
    {
        ++offered;
        co_return choice;
    }
    void openCloudSettings() override { ++settingsOpened; }

    bool shown = true;
    CloudOffChoice choice = CloudOffChoice::cancel;
    int offered = 0;
    int settingsOpened = 0;
};

// States the cloud switch can be scripted to. unreadable makes the read throw instead of
// answering.
enum class Switch { on, off, unreadable };

class StartGateTest : public testing::Test {
protected:
    void setSwitch(Switch state)
    {
        // ON_CALL on a NiceMock sets the answer for every read in later passes without failing on
        // unscripted calls. A later setSwitch replaces it.
        ON_CALL(*m_settings, cloudFeaturesEnabled()).WillByDefault([state]() -> QCoro::Task<bool> {
            if (state == Switch::unreadable)
                throw std::runtime_error("core gone");
            co_return state == Switch::on;
        });
    }

    // Builds a gate with the given local permission and a consents callback that records the cloud
    // flag it was asked with and answers consentGiven, then runs passStartGate to its result.
    StartGatePass pass(bool localStartAllowed, bool consentGiven = true)
    {
        StartGate gate;
        gate.localStartAllowed = localStartAllowed;
        gate.consents = [this, consentGiven](bool cloudOn) -> QCoro::Task<bool> {
            m_consentsAsked.push_back(cloudOn);
            co_return consentGiven;
        };
        return runTask(passStartGate(m_cloud, &m_owner, m_host, std::move(gate)));
    }

    test::LogCapture m_log;
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> m_settings =
        std::make_shared<testing::NiceMock<MockSettingsPort>>();
    std::shared_ptr<const CloudFeaturesService> m_cloud = std::make_shared<CloudFeaturesService>(m_settings);
    QObject m_owner;
    FakeGateHost m_host;
    std::vector<bool> m_consentsAsked;
};

TEST_F(StartGateTest, TheSwitchDecidesWhetherTheSettingsAreOfferedAndWhichConsentsFollow)
{
    struct Case {
        const char* name;
        Switch state;
        bool localStartAllowed;
        CloudOffChoice choice;
        StartGatePass pass;
        int offered;
        int settingsOpened;
        std::vector<bool> consentsAsked;
    };
    // Switch on or unreadable go straight to cloud consents (true) without an offer. Off always
    // offers once. Only startLocally with local start allowed goes on, asking consents for a local
    // start (false).
    const std::vector<Case> cases{
        {"on", Switch::on, true, CloudOffChoice::cancel, StartGatePass::cloud, 0, 0, {true}},
        // The core's own refusal reaches the screen then.
        {"unreadable", Switch::unreadable, false, CloudOffChoice::cancel, StartGatePass::cloud, 0, 0, {true}},
        {"off, to settings", Switch::off, true, CloudOffChoice::openSettings, StartGatePass::toSettings, 1, 1, {}},
        {"off, cancelled", Switch::off, true, CloudOffChoice::cancel, StartGatePass::cancelled, 1, 0, {}},
        {"off, started locally",
         Switch::off,
         true,
         CloudOffChoice::startLocally,
         StartGatePass::localOnly,
         1,
         0,
         {false}},
        // A start that cannot do without the cloud never goes on locally.
        {"off, locally where it cannot",
         Switch::off,
         false,
         CloudOffChoice::startLocally,
         StartGatePass::cancelled,
         1,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is replaced with a fresh one for each case, so counters and shown restart.
        m_host = FakeGateHost{};
        m_host.choice = c.choice;
        m_consentsAsked.clear();
        setSwitch(c.state);
        EXPECT_EQ(pass(c.localStartAllowed), c.pass);
        EXPECT_EQ(m_host.offered, c.offered);
        EXPECT_EQ(m_host.settingsOpened, c.settingsOpened);
        EXPECT_EQ(m_consentsAsked, c.consentsAsked);
    }
}

TEST_F(StartGateTest, ARefusedConsentOrAScreenGoneStopsTheStart)
{
    setSwitch(Switch::on);
    // A refused consent stops the start, though the switch is on.
    EXPECT_EQ(pass(true, false), StartGatePass::stopped);

    // With the screen hidden, the gate stops before asking any consent.
    m_host.shown = false;
    m_consentsAsked.clear();
    EXPECT_EQ(pass(true), StartGatePass::stopped);
    EXPECT_TRUE(m_consentsAsked.empty());

    // With the switch off and the screen still hidden, the gate stops before offering the
    // settings.
    setSwitch(Switch::off);
    EXPECT_EQ(pass(true), StartGatePass::stopped);
    EXPECT_EQ(m_host.offered, 0);
}

} // namespace
} // namespace cf
