// The onboarding page as a widget over a scripted port, found by its keys.

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "core/errors/cf_exception.h"
#include "core/fake_accounts_store.h"
#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "features/auth/ui/login_card.h"
#include "features/onboarding/logic/onboarding_controller.h"
#include "features/onboarding/ui/onboarding_page.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_settings_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/run_task.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::failingVoid;
using test::FakeAccountsStore;
using test::ready;
using test::readyVoid;
using test::waitUntil;
using testing::_;

// A core answer that arrives only when the test lets it.
struct Gate {
    // Set by release, so an awaiter that arrives afterwards does not suspend at all.
    bool open = false;
    // The one suspended coroutine, if any, that release resumes.
    std::coroutine_handle<> waiter;

    void release()
    {
        open = true;
        // Clearing the handle before resuming means a second release resumes nothing.
        if (std::coroutine_handle<> next = std::exchange(waiter, nullptr))
            next.resume();
    }
};

// Awaiters are copied by the coroutine machinery, so the state lives apart.
class GateAwaiter final {
public:
    // Shared ownership keeps the gate alive as long as any copy of the awaiter, or the test, holds
    // it.
    explicit GateAwaiter(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    // Once the gate is released, awaiting continues straight away.
    bool await_ready() const noexcept { return m_gate->open; }
    // Stores the waiting coroutine for release to resume.
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { m_gate->waiter = waiter; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<Gate> m_gate;
};

// Takes the pointer by value, so the coroutine frame keeps the gate alive while it waits.
QCoro::Task<void> afterGate(std::shared_ptr<Gate> gate)
{
    co_await GateAwaiter(std::move(gate));
}

// Keys the page writes and reads through the settings port.
const QString kConsentAcceptedAt = QStringLiteral("consent_accepted_at");
const QString kConsentVersion = QStringLiteral("consent_version");
const QString kOnboarded = QStringLiteral("onboarded");

ApiError diskFull()
{
    return ApiError(QStringLiteral("DB_ERROR"), QStringLiteral("disk full"));
}

class OnboardingPageTest : public testing::Test {
protected:
    OnboardingPageTest()
    {
        // Routes every port the providers reach to this mock.
        test::usePort(m_container, m_port);
        // Each ConfigService is built over the same mock port.
        m_container.overrideWith(configServiceProvider, [port = m_port](Ref) -> std::shared_ptr<const ConfigService> {
            return std::make_shared<ConfigService>(port);
        });
        // The proxy answers at once with off, so nothing waits for it.
        m_container.overrideWith(proxyConfigProvider,
                                 [](Ref) { return ready(ProxyConfig{ProxyMode::off, QString(), 0}); });
        // The fake store is shared, so tests fill m_accounts->data before open.
        m_container.overrideWith(accountsStoreProvider,
                                 [store = m_accounts](Ref) -> std::shared_ptr<AccountsStore> { return store; });
        // Started here, before any test builds a page.
        m_router.start();
        m_window.resize(900, 900);
    }

    void open(std::optional<bool> authed, std::optional<bool> consentOk)
    {
        // Set before the page is built, because the holder takes the flags when first read.
        m_container.set(authStateProvider, authed);
        m_container.set(consentOkProvider, consentOk);
        // A new account: no terms stored before.
        ON_CALL(m_port->settings(), getWorkBackground()).WillByDefault([] {
            return test::ready(std::optional<QList<QString>>());
        });
        // Builds the page for the onboarding route inside the window.
        m_page = test::buildRoutedPage<OnboardingPage>(m_container, m_router, QString::fromLatin1(kOnboardingRoute),
                                                       &m_window);
        m_page->resize(m_window.size());
        m_window.show();
    }

    // The widget of that key in the step on screen (a replaced step lingers
    // hidden until the event loop deletes it).
    template <typename W>
    W* key(const QString& name)
    {
        // Searches the window by object name and takes the first visible match.
        for (W* widget : m_window.findChildren<W*>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    bool shows(const QString& name) { return key<QWidget>(name) != nullptr; }

    // Returns the text only if a visible label with exactly that text lies under the keyed widget,
    // otherwise an empty string, so a miss reads plainly in the comparison.
    QString labelTextIn(const QString& parentKey, const QString& text)
    {
        QWidget* parent = key<QWidget>(parentKey);
        if (!parent)
            return QString();
        for (QLabel* label : parent->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text)
                return text;
        }
        return QString();
    }

    OnboardingStep step() { return m_container.read(onboardingControllerProvider).step; }

    void expectConsentWrites()
    {
        EXPECT_CALL(m_port->settings(), configSet(kConsentAcceptedAt, _)).WillOnce([](const QString&, const QString&) {
            return readyVoid();
        });
        EXPECT_CALL(m_port->settings(), configSet(kConsentVersion, QStringLiteral("1.3")))
            .WillOnce([](const QString&, const QString&) { return readyVoid(); });
    }

    // Needs the two consent writes already expected, because the next button enables only after
    // they land.
    void consentAndStart()
    {
        key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"))->click();
        ASSERT_TRUE(waitUntil([&] { return key<QPushButton>(QStringLiteral("onboarding-intro-next"))->isEnabled(); }));
        key<QPushButton>(QStringLiteral("onboarding-intro-next"))->click();
        ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-auth")); }));
    }

    QString snackBar() const
    {
        // An empty string when no snack bar is up.
        AppSnackBar* bar = m_host.currentSnackBar();
        return bar ? bar->message() : QString();
    }

    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    std::shared_ptr<FakeAccountsStore> m_accounts = std::make_shared<FakeAccountsStore>();
    ProviderContainer m_container;
    // Starts at /onboarding with a guard that never redirects.
    Router m_router{appRoutes(), QStringLiteral("/onboarding"),
                    [](const RouteState&) { return std::optional<QString>(); }};
    QWidget m_window;
    // Snack bars show in the test window, where snackBar looks for them.
    AppSnackBarHost m_host{&m_window};
    // Owned through its parent in the window; tests delete it to make the page go.
    OnboardingPage* m_page = nullptr;
};

TEST_F(OnboardingPageTest, ALoggedInUserWithCurrentConsentOpensAtTheLastStep)
{
    open(true, true);
    // Logged in with current consent, so the page opens on the terms step.
    ASSERT_TRUE(shows(QStringLiteral("onboarding-background")));
    EXPECT_EQ(key<QLabel>(QStringLiteral("onboarding-step-text"))->text(), QStringLiteral("第 3 步 / 共 3 步"));
}

TEST_F(OnboardingPageTest, StartingNeedsTheRecordedConsentAndATickedBoxStaysTicked)
{
    open(false, false);
    ASSERT_TRUE(shows(QStringLiteral("onboarding-intro")));
    EXPECT_EQ(key<QLabel>(QStringLiteral("onboarding-step-text"))->text(), QStringLiteral("第 1 步 / 共 3 步"));
    auto* next = key<QPushButton>(QStringLiteral("onboarding-intro-next"));
    auto* box = key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"));
    // Next stays disabled until the consent is recorded.
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(box->isChecked());

    QString acceptedAt;
    // The real clock is used here, so the stored time must be at least this value.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const testing::InSequence inOrder;
    EXPECT_CALL(m_port->settings(), configSet(kConsentAcceptedAt, _)).WillOnce([&](const QString&, const QString& value) {
        acceptedAt = value;
        return readyVoid();
    });
    EXPECT_CALL(m_port->settings(), configSet(kConsentVersion, QStringLiteral("1.3")))
        .WillOnce([](const QString&, const QString&) { return readyVoid(); });
    box->click();
    // The writes finish through the event loop, so the test waits for next to enable.
    ASSERT_TRUE(waitUntil([&] { return next->isEnabled(); }));
    EXPECT_TRUE(box->isChecked());
    // Recording the consent also sets the shared consent flag.
    EXPECT_EQ(m_container.read(consentOkProvider), std::optional<bool>(true));
    bool isNumber = false;
    // The stored time parses as a whole number of milliseconds no earlier than before.
    EXPECT_GE(acceptedAt.toLongLong(&isNumber), before);
    EXPECT_TRUE(isNumber);

    box->click();
    // Gives an untick time to write; a third configSet would exceed the two single expectations.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(next->isEnabled());

    next->click();
    // The holder moves at once; the widget for the new step appears later.
    EXPECT_EQ(step(), OnboardingStep::auth);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-auth")); }));
}

TEST_F(OnboardingPageTest, AConsentThatFailsAtTheVersionKeepsTheTimeAndLeavesTheFlag)
{
    open(true, false);
    EXPECT_CALL(m_port->settings(), configSet(kConsentAcceptedAt, _)).WillOnce([](const QString&, const QString&) {
        return readyVoid();
    });
    EXPECT_CALL(m_port->settings(), configSet(kConsentVersion, _)).WillOnce([](const QString&, const QString&) {
        return failingVoid(diskFull());
    });
    auto* box = key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"));
    box->click();
    const QString expected =
        QStringLiteral("同意记录保存失败，请重试：") + CfException::fromApiError(diskFull()).userMessage();
    ASSERT_TRUE(waitUntil([&] { return snackBar() == expected; }));
    // The box returns to unticked and stays usable, so the user can try again.
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(key<QPushButton>(QStringLiteral("onboarding-intro-next"))->isEnabled());
    // The flag stays false even though the time write went through.
    EXPECT_EQ(m_container.read(consentOkProvider), std::optional<bool>(false));
}

TEST_F(OnboardingPageTest, AConsentRecordedAfterThePageWentChangesNothing)
{
    // The consent flag is unknown, which the check at the end relies on.
    open(false, std::nullopt);
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(m_port->settings(), configSet(kConsentAcceptedAt, _)).WillOnce([gate](const QString&, const QString&) {
        return afterGate(gate);
    });
    EXPECT_CALL(m_port->settings(), configSet(kConsentVersion, _)).WillOnce([](const QString&, const QString&) {
        return readyVoid();
    });
    key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"))->click();
    // The box is disabled while the consent is being written.
    EXPECT_FALSE(key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"))->isEnabled());
    // The page goes while the time write is held.
    delete m_page;
    // Both writes still run once released, since the version write is expected.
    gate->release();
    test::spinFor(std::chrono::milliseconds(50));
    // No page is left to set the flag, so it stays unknown.
    EXPECT_EQ(m_container.read(consentOkProvider), std::nullopt);
}

// On a first start the intro shows while the core still opens: a tick then
// is held, busy, until the start-up flags are known, and recorded after.
TEST_F(OnboardingPageTest, ATickBeforeTheCoreIsOpenIsRecordedOnceTheFlagsAreKnown)
{
    open(std::nullopt, std::nullopt);
    ASSERT_TRUE(shows(QStringLiteral("onboarding-intro")));
    auto* box = key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"));
    auto* next = key<QPushButton>(QStringLiteral("onboarding-intro-next"));
    bool flagsKnown = false;
    EXPECT_CALL(m_port->settings(), configSet(kConsentAcceptedAt, _)).WillOnce([&](const QString&, const QString&) {
        // Fails the test if the time write comes before the flags are known.
        EXPECT_TRUE(flagsKnown) << "written before the core was open";
        return readyVoid();
    });
    EXPECT_CALL(m_port->settings(), configSet(kConsentVersion, QStringLiteral("1.3")))
        .WillOnce([](const QString&, const QString&) { return readyVoid(); });

    box->click();
    test::spinFor(std::chrono::milliseconds(20));
    // After the click the box stays disabled and nothing is written yet.
    EXPECT_FALSE(box->isEnabled()) << "busy while waiting";
    EXPECT_FALSE(next->isEnabled());

    // Raised before the flags arrive, so any write from here on passes the check.
    flagsKnown = true;
    m_container.set(consentOkProvider, std::optional<bool>(false));
    // Both flags are known now, which lets the held tick go on to its writes.
    m_container.set(authStateProvider, std::optional<bool>(false));
    ASSERT_TRUE(waitUntil([&] { return next->isEnabled(); }));
    EXPECT_TRUE(box->isChecked());
    // The tick was kept and recorded once the flags were known.
    EXPECT_EQ(m_container.read(consentOkProvider), std::optional<bool>(true));
}

TEST_F(OnboardingPageTest, ATickWaitingForTheCoreOnAPageThatWentWritesNothing)
{
    open(std::nullopt, std::nullopt);
    // No config write may happen at all.
    EXPECT_CALL(m_port->settings(), configSet(_, _)).Times(0);
    key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"))->click();
    // The page goes while the tick still waits for the core.
    delete m_page;
    m_container.set(consentOkProvider, std::optional<bool>(false));
    m_container.set(authStateProvider, std::optional<bool>(false));
    test::spinFor(std::chrono::milliseconds(50));
    // The flag keeps the false set by the test, not a true from the lost tick.
    EXPECT_EQ(m_container.read(consentOkProvider), std::optional<bool>(false));
}

// The router builds a page away from its window and moves it there. Every
// move polishes what is already polished again, under the application's
// style sheet, so the step measures its column only once it is polished in
// place, before it is first shown.
class PlacedPageTest : public OnboardingPageTest {
protected:
    // Built with no parent, away from the window, as the router does.
    OnboardingPage* buildAway() { return new OnboardingPage(m_container, &m_router); }

    void place(OnboardingPage* page)
    {
        // The holder sits in the window. Adding the page to the holder's layout moves the page
        // there, and showing the window shows it.
        auto* holder = new QWidget(&m_window);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        holder->resize(m_window.size());
        m_window.show();
    }
};

TEST_F(PlacedPageTest, TheIntroBuiltAwayFromItsWindowIsMeasuredOnlyInPlace)
{
    OnboardingPage* page = buildAway();
    auto* next = page->findChild<QPushButton*>(QStringLiteral("onboarding-intro-next"));
    ASSERT_NE(next, nullptr);
    // Not polished while away from its window.
    EXPECT_FALSE(next->testAttribute(Qt::WA_WState_Polished));

    place(page);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-intro")); }));
    EXPECT_TRUE(next->testAttribute(Qt::WA_WState_Polished));
    // Once polished in place, the button is at least as wide as its size hint asks.
    EXPECT_GE(next->width(), next->minimumSizeHint().width());
}

// The login card is wider than the usual column: the column still grows to
// show it whole.
TEST_F(PlacedPageTest, AStepBuiltAwayFromItsWindowFitsTheLoginCardOnceShown)
{
    m_container.set(authStateProvider, std::optional<bool>(false));
    m_container.set(consentOkProvider, std::optional<bool>(true));
    // One next before building, so the page opens straight on the auth step with its login card.
    m_container.controller(onboardingControllerProvider)->next();
    place(buildAway());
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("login-card")); }));
    QWidget* card = key<QWidget>(QStringLiteral("login-card"));
    QWidget* column = card->parentWidget();
    // Walks up to the first ancestor with a set maximum width, taken as the column.
    while (column && column->maximumWidth() == QWIDGETSIZE_MAX)
        column = column->parentWidget();
    ASSERT_NE(column, nullptr);
    // The column may grow as wide as its content needs.
    EXPECT_GE(column->maximumWidth(), column->minimumSizeHint().width());
    // The card keeps its minimum width rather than being squeezed.
    EXPECT_EQ(card->width(), card->minimumWidth());
    const QRect inColumn(card->mapTo(column, QPoint(0, 0)), card->size());
    // The card's rectangle, mapped into the column, lies wholly inside it.
    EXPECT_TRUE(column->rect().contains(inColumn));
}

TEST_F(OnboardingPageTest, TheLegalLinksOpenOnTopAndLeaveTheStep)
{
    open(false, false);
    auto* row = key<QWidget>(QStringLiteral("onboarding-consent-row"));
    QPushButton* terms = nullptr;
    // The terms link is found by its text among the consent row's buttons.
    for (QPushButton* button : row->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("《服务条款》"))
            terms = button;
    }
    ASSERT_NE(terms, nullptr);
    terms->click();
    // The link opens its route on top of the page.
    EXPECT_EQ(m_router.current().location, QStringLiteral("/terms"));
    m_router.pop();
    key<QPushButton>(QStringLiteral("onboarding-consent-link"))->click();
    EXPECT_EQ(m_router.current().location, QStringLiteral("/privacy"));
    // Two entries: the onboarding page under the privacy page.
    EXPECT_EQ(m_router.stack().size(), 2);
    // Opening the links leaves the step on intro.
    EXPECT_EQ(step(), OnboardingStep::intro);
}

TEST_F(OnboardingPageTest, SwitchingShowsTheLoginCardAndComingBackShowsTheAccountAgain)
{
    m_accounts->data = AccountsRegistryData{QStringLiteral("u-1"), {AccountEntry{QStringLiteral("u-1"),
                                                                                     QStringLiteral("138****5678")}}};
    open(true, false);
    // Twice, because going back unticks the box and the consent is recorded again.
    EXPECT_CALL(m_port->settings(), configSet(kConsentAcceptedAt, _)).Times(2).WillRepeatedly([](const QString&, const QString&) {
        return readyVoid();
    });
    EXPECT_CALL(m_port->settings(), configSet(kConsentVersion, QStringLiteral("1.3")))
        .Times(2)
        .WillRepeatedly([](const QString&, const QString&) { return readyVoid(); });
    consentAndStart();
    EXPECT_EQ(labelTextIn(QStringLiteral("onboarding-auth"), QStringLiteral("账号已就绪")), QStringLiteral("账号已就绪"));
    EXPECT_EQ(labelTextIn(QStringLiteral("onboarding-auth"), QStringLiteral("138****5678")), QStringLiteral("138****5678"));
    EXPECT_TRUE(shows(QStringLiteral("onboarding-auth-continue")));

    key<QPushButton>(QStringLiteral("onboarding-auth-switch"))->click();
    // An empty name matches any object name, so this finds any visible login card.
    ASSERT_TRUE(waitUntil([&] { return key<LoginCard>(QString()) != nullptr; }));
    EXPECT_FALSE(shows(QStringLiteral("onboarding-auth-continue")));
    EXPECT_EQ(labelTextIn(QStringLiteral("onboarding-auth"), QStringLiteral("登录 Confera")), QStringLiteral("登录 Confera"));

    key<QPushButton>(QStringLiteral("onboarding-auth-back"))->click();
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-intro")); }));
    // Back on intro the box starts unticked.
    EXPECT_FALSE(key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"))->isChecked());
    consentAndStart();
    EXPECT_TRUE(shows(QStringLiteral("onboarding-auth-continue")));
    // The login card from the earlier visit is gone, and the account shows again.
    EXPECT_EQ(key<LoginCard>(QString()), nullptr);

    key<QPushButton>(QStringLiteral("onboarding-auth-continue"))->click();
    // Continuing with the shown account moves to the terms step.
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-background")); }));
}

// The welcome is a page title; the other steps open with a heading.
struct TitleCase {
    const char* name;
    bool loggedIn;
    bool consented;
    // How many times next is called after open.
    int nexts;
    const char* stepKey;
    QString title;
    // The title's expected font size in pixels.
    int pixelSize;
};

class OnboardingTitleTest : public OnboardingPageTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(OnboardingTitleTest, EachStepTitleKeepsToTheTypeScale)
{
    const TitleCase& row = GetParam();
    open(row.loggedIn, row.consented);
    // Moves the holder directly rather than through the buttons.
    for (int i = 0; i < row.nexts; ++i)
        m_container.controller(onboardingControllerProvider)->next();
    const QString stepKey = QString::fromLatin1(row.stepKey);
    ASSERT_TRUE(waitUntil([&] { return shows(stepKey); }));
    QLabel* title = nullptr;
    // Takes a visible label under the step whose text is the title.
    for (QLabel* label : key<QWidget>(stepKey)->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == row.title)
            title = label;
    }
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pixelSize(), row.pixelSize);
    // Every title row expects demibold weight.
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OnboardingTitleTest,
    testing::Values(TitleCase{"Welcome", false, false, 0, "onboarding-intro", QStringLiteral("欢迎使用 Confera"), 30},
                    TitleCase{"Login", false, false, 1, "onboarding-auth", QStringLiteral("登录 Confera"), 20},
                    TitleCase{"Account", true, false, 1, "onboarding-auth", QStringLiteral("账号已就绪"), 20},
                    TitleCase{"Terms", true, true, 0, "onboarding-background", QStringLiteral("常用术语"), 20}),
    [](const testing::TestParamInfo<TitleCase>& row) { return std::string(row.param.name); });

struct PhoneCase {
    const char* name;
    AccountsRegistryData registry;
    QString shown;
};

class OnboardingPhoneTest : public OnboardingPageTest, public testing::WithParamInterface<PhoneCase> {};

TEST_P(OnboardingPhoneTest, TheAccountCardShowsTheCurrentAccountsMaskedPhone)
{
    // Set before open, so the auth step finds this registry.
    m_accounts->data = GetParam().registry;
    open(true, false);
    m_container.controller(onboardingControllerProvider)->next();
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-auth-continue")); }));
    EXPECT_EQ(labelTextIn(QStringLiteral("onboarding-auth"), GetParam().shown), GetParam().shown);
}

const AccountEntry kOther{QStringLiteral("u-2"), QStringLiteral("139****0000")};
const AccountEntry kCurrent{QStringLiteral("u-1"), QStringLiteral("138****5678")};

// Found picks the current account's phone even when another entry comes first. Without a current
// id, with a current id that is not listed, or with no entries, the fallback label shows.
INSTANTIATE_TEST_SUITE_P(
    Registries, OnboardingPhoneTest,
    testing::Values(PhoneCase{"Found", {QStringLiteral("u-1"), {kOther, kCurrent}}, QStringLiteral("138****5678")},
                    PhoneCase{"NoCurrent", {std::nullopt, {kCurrent}}, QStringLiteral("已登录")},
                    PhoneCase{"CurrentNotListed", {QStringLiteral("u-3"), {kOther, kCurrent}}, QStringLiteral("已登录")},
                    PhoneCase{"Empty", {}, QStringLiteral("已登录")}),
    [](const testing::TestParamInfo<PhoneCase>& row) { return std::string(row.param.name); });

TEST_F(OnboardingPageTest, ALoginThroughTheCardReadsTheFlagsAndMovesOn)
{
    open(false, false);
    m_container.controller(onboardingControllerProvider)->next();
    ASSERT_TRUE(waitUntil([&] { return key<LoginCard>(QString()) != nullptr; }));
    EXPECT_EQ(labelTextIn(QStringLiteral("onboarding-auth"), QStringLiteral("登录 Confera")), QStringLiteral("登录 Confera"));

    // The login may read and write the device id any number of times.
    EXPECT_CALL(m_port->settings(), configGet(QStringLiteral("device_id"))).WillRepeatedly([](const QString&) {
        return ready(std::optional<QString>(QStringLiteral("device-1")));
    });
    EXPECT_CALL(m_port->settings(), configSet(QStringLiteral("device_id"), _)).WillRepeatedly([](const QString&, const QString&) {
        return readyVoid();
    });
    EXPECT_CALL(m_port->account(), authLogin(QStringLiteral("13812345678"), QStringLiteral("123456"), _, _))
        .WillOnce([](const QString&, const QString&, const QString&, const QString&) {
            return ready(AuthResult{QStringLiteral("token"), QStringLiteral("u-9"), 0});
        });
    // After login the flags are read: no onboarded value, and version 1.3.
    EXPECT_CALL(m_port->settings(), configGet(kOnboarded)).WillOnce([](const QString&) {
        return ready(std::optional<QString>());
    });
    EXPECT_CALL(m_port->settings(), configGet(kConsentVersion)).WillOnce([](const QString&) {
        return ready(std::optional<QString>(QStringLiteral("1.3")));
    });
    QTest::keyClicks(key<QLineEdit>(QStringLiteral("login-phone")), QStringLiteral("13812345678"));
    QTest::keyClicks(key<QLineEdit>(QStringLiteral("login-code")), QStringLiteral("123456"));
    // Submits the code through the card's widgets.
    key<QPushButton>(QStringLiteral("login-submit"))->click();

    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-background")); }));
    EXPECT_EQ(m_container.read(authStateProvider), std::optional<bool>(true));
    EXPECT_EQ(m_container.read(consentOkProvider), std::optional<bool>(true));
    // Consent counts as current at version 1.3, and an unset onboarded reads as false.
    EXPECT_EQ(m_container.read(onboardedProvider), std::optional<bool>(false));
}

TEST_F(OnboardingPageTest, ARefusedLoginLeavesTheFocusInTheCodeFieldNotOnTheWayBack)
{
    // "上一步" comes after the card in the window's chain: one Space there
    // would go back to the consent with its box unticked.
    open(false, false);
    m_container.controller(onboardingControllerProvider)->next();
    ASSERT_TRUE(waitUntil([&] { return key<LoginCard>(QString()) != nullptr; }));
    // Activates the window so focus changes take effect.
    QApplication::setActiveWindow(&m_window);
    EXPECT_CALL(m_port->account(), authLogin(_, _, _, _)).WillOnce([](const QString&, const QString&, const QString&, const QString&) {
        return test::failing<AuthResult>(ApiError(QStringLiteral("CODE_INVALID"), QStringLiteral("wrong")));
    });
    // Any other config read or write answers at once with nothing.
    ON_CALL(m_port->settings(), configGet(_)).WillByDefault([](const QString&) {
        return ready(std::optional<QString>());
    });
    ON_CALL(m_port->settings(), configSet(_, _)).WillByDefault([](const QString&, const QString&) { return readyVoid(); });
    QTest::keyClicks(key<QLineEdit>(QStringLiteral("login-phone")), QStringLiteral("13812345678"));
    QTest::keyClicks(key<QLineEdit>(QStringLiteral("login-code")), QStringLiteral("123456"));
    auto* submit = key<QPushButton>(QStringLiteral("login-submit"));
    // Focuses submit as a tab would, so the key press goes through the button.
    submit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return submit->hasFocus(); }));
    QTest::keyClick(submit, Qt::Key_Space);
    // Waits for the error and for submit to enable again after the refusal.
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("login-error")) && submit->isEnabled(); }));
    QWidget* focused = QApplication::focusWidget();
    // Prints the focused widget's name when the check fails.
    EXPECT_EQ(focused, key<QLineEdit>(QStringLiteral("login-code")))
        << (focused ? focused->objectName().toStdString() : "nothing");
    // The refusal leaves the page on auth.
    EXPECT_EQ(step(), OnboardingStep::auth);
}

TEST_F(OnboardingPageTest, CompletingWithoutTermsStoresAnEmptyListAndGoesHome)
{
    open(true, true);
    const testing::InSequence inOrder;
    // With nothing entered, the term list written is empty.
    EXPECT_CALL(m_port->settings(), setWorkBackground(QList<QString>())).WillOnce([](const QList<QString>&) {
        return readyVoid();
    });
    EXPECT_CALL(m_port->settings(), configSet(kOnboarded, QStringLiteral("true"))).WillOnce([](const QString&, const QString&) {
        return readyVoid();
    });
    key<QPushButton>(QStringLiteral("bg-submit"))->click();
    ASSERT_TRUE(waitUntil([&] { return m_router.current().location == QStringLiteral("/home"); }));
    // The shared onboarded flag is set once onboarding is done.
    EXPECT_EQ(m_container.read(onboardedProvider), std::optional<bool>(true));
    EXPECT_EQ(m_log.lines(QStringLiteral("onboarding")),
              std::vector<QString>{QStringLiteral("INFO background step done, onboarding complete")});
}

TEST_F(OnboardingPageTest, TheEnteredTermsAreStoredAsShown)
{
    open(true, true);
    auto* field = key<QLineEdit>(QStringLiteral("bg-terms"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("AI"));
    // Return commits the typed text as one term.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("KPI"));
    QTest::keyClick(field, Qt::Key_Return);
    const QList<QString> entered{QStringLiteral("AI"), QStringLiteral("KPI")};
    // The holder gets the terms in the order they were entered.
    ASSERT_TRUE(waitUntil([&] { return m_container.read(onboardingControllerProvider).terms == entered; }));

    // Back and forth keeps them.
    key<QPushButton>(QStringLiteral("onboarding-bg-back"))->click();
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-auth")); }));
    m_container.controller(onboardingControllerProvider)->next();
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-background")); }));

    // The same list is written on completion.
    EXPECT_CALL(m_port->settings(), setWorkBackground(entered)).WillOnce([](const QList<QString>&) { return readyVoid(); });
    EXPECT_CALL(m_port->settings(), configSet(kOnboarded, QStringLiteral("true"))).WillOnce([](const QString&, const QString&) {
        return readyVoid();
    });
    key<QPushButton>(QStringLiteral("bg-submit"))->click();
    ASSERT_TRUE(waitUntil([&] { return m_router.current().location == QStringLiteral("/home"); }));
}

TEST_F(OnboardingPageTest, AFailedCompletionShowsTheMessageAndCanBeRepeated)
{
    open(true, true);
    // Two term writes, since the retry repeats it.
    EXPECT_CALL(m_port->settings(), setWorkBackground(_)).Times(2).WillRepeatedly([](const QList<QString>&) {
        return readyVoid();
    });
    // The first flag write fails and the retry succeeds.
    EXPECT_CALL(m_port->settings(), configSet(kOnboarded, QStringLiteral("true")))
        .WillOnce([](const QString&, const QString&) { return failingVoid(diskFull()); })
        .WillOnce([](const QString&, const QString&) { return readyVoid(); });
    auto* submit = key<QPushButton>(QStringLiteral("bg-submit"));
    submit->click();
    auto* error = key<QLabel>(QStringLiteral("bg-error"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), CfException::fromApiError(diskFull()).userMessage());
    // Both buttons are usable again after the failure.
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(key<QPushButton>(QStringLiteral("onboarding-bg-back"))->isEnabled());
    // The onboarded flag stays unknown and the route is unchanged.
    EXPECT_EQ(m_container.read(onboardedProvider), std::nullopt);
    EXPECT_EQ(m_router.current().location, QStringLiteral("/onboarding"));

    submit->click();
    // The error hides as the retry starts, before it finishes.
    EXPECT_TRUE(error->isHidden());
    ASSERT_TRUE(waitUntil([&] { return m_router.current().location == QStringLiteral("/home"); }));
}

TEST_F(OnboardingPageTest, ACompletionAfterTheStepWentChangesNothing)
{
    open(true, true);
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(m_port->settings(), setWorkBackground(_)).WillOnce([gate](const QList<QString>&) { return afterGate(gate); });
    // The flag is never written in this test.
    EXPECT_CALL(m_port->settings(), configSet(kOnboarded, _)).Times(0);
    key<QPushButton>(QStringLiteral("bg-submit"))->click();
    EXPECT_FALSE(key<QPushButton>(QStringLiteral("bg-submit"))->isEnabled());
    // Both buttons are disabled while the terms are being saved.
    EXPECT_FALSE(key<QPushButton>(QStringLiteral("onboarding-bg-back"))->isEnabled());
    // Moves the holder back directly, because the back button is disabled.
    m_container.controller(onboardingControllerProvider)->back();
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("onboarding-auth")); }));
    gate->release();
    test::spinFor(std::chrono::milliseconds(50));
    // The late term write leaves no flag and no move home.
    EXPECT_EQ(m_container.read(onboardedProvider), std::nullopt);
    EXPECT_EQ(m_router.current().location, QStringLiteral("/onboarding"));
}

} // namespace
} // namespace cf
