// The consent notice as the real dialog, asked by the gate over the
// container's service: agreeing after a look at the privacy page, and
// dismissing with Escape.

#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include <QPushButton>
#include <QtTest/QTest>

#include "core/port_override.h"
#include "core/consent/sensitive_consent.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/consent/ui/sensitive_consent_dialog.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_area_ports.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/run_task.h"
#include "ui/widgets/app_confirm_dialog.h"

namespace cf {
namespace {

using test::ready;
using test::readyVoid;
using test::runTask;
using test::waitUntil;

// A screen whose notice is the real dialog, as a page hosts it.
class DialogHost final : public SensitiveConsentHost {
public:
    DialogHost(QWidget& window, Router& router) : m_window(window), m_router(router) {}

    bool isShown() const override { return true; }
    QCoro::Task<bool> askSensitiveConsent() override { return showSensitiveConsentNotice(&m_window, &m_router); }
    void showError(const QString&) override {}

private:
    QWidget& m_window;
    Router& m_router;
};

class SensitiveConsentDialogTest : public testing::Test {
protected:
    SensitiveConsentDialogTest()
    {
        test::usePort(m_container, m_port);
        // The account port reports no stored consent version, an empty optional, and the tests
        // expect the notice to appear; WillOnce fails a test that reads the version a second time.
        EXPECT_CALL(m_port->account(), sensitiveConsentVersion()).WillOnce([] { return ready(std::optional<QString>()); });
        // The router is started before any page or dialog can navigate, so the privacy link in the
        // first test has a live router to push onto.
        m_router.start();
        m_window.resize(800, 600);
        // The window is shown so that the dialog it parents can become visible, which is what each
        // test polls for.
        m_window.show();
    }

    // Returns the first AppConfirmDialog under the window, or null while the notice has not been
    // built yet; the tests poll it through waitUntil for that reason.
    AppConfirmDialog* dialog() { return m_window.findChild<AppConfirmDialog*>(); }
    QCoro::Task<SensitiveConsentResult> ask()
    {
        // The service is read from the container on each call, so it sits over the same mocked
        // port that the constructor installed.
        return ensureSensitiveConsent(m_container.read(sensitiveConsentServiceProvider), m_host);
    }

    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    ProviderContainer m_container;
    Router m_router{appRoutes(), QStringLiteral("/meeting"), nullptr};
    QWidget m_window;
    // m_host is declared last, so the window and router it holds by reference are built before it
    // and destroyed after it.
    DialogHost m_host{m_window, m_router};
};

TEST_F(SensitiveConsentDialogTest, ThePrivacyPageLeavesTheNoticePendingAndAgreeingStoresTheConsent)
{
    // Agreeing must store consent exactly once, under the version string "1.3".
    EXPECT_CALL(m_port->account(), giveSensitiveConsent(QStringLiteral("1.3"))).WillOnce([](const QString&) {
        return readyVoid();
    });
    // The gate task is only started here; it stays pending while the dialog waits for an answer.
    auto gate = ask();
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));

    dialog()->findChild<QPushButton*>(QStringLiteral("sensitive-consent-privacy-link"))->click();
    ASSERT_TRUE(waitUntil([&] { return m_router.current().location == QStringLiteral("/privacy"); }));
    // Following the privacy link hides the notice rather than answering it.
    EXPECT_FALSE(dialog()->isVisible());
    m_router.pop();
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
    // Coming back from the privacy page shows the same notice again, and the gate is still
    // unresolved because visiting the page is no answer.
    EXPECT_FALSE(gate.isReady());

    dialog()->findChild<QPushButton*>(QStringLiteral("sensitive-consent-confirm"))->click();
    // runTask drives the pending gate to its end once confirm has been clicked.
    EXPECT_EQ(runTask(std::move(gate)), SensitiveConsentResult::granted);
}

TEST_F(SensitiveConsentDialogTest, EscapeDeclinesAndStoresNothing)
{
    // Times(0) makes any attempt to store consent fail this test.
    EXPECT_CALL(m_port->account(), giveSensitiveConsent(testing::_)).Times(0);
    auto gate = ask();
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(gate)), SensitiveConsentResult::declined);
}

} // namespace
} // namespace cf
