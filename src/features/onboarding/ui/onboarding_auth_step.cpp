/*
 * Builds the login step of the onboarding: a title, a card, a back button, and a proxy entry in
 * the scaffold's corner. The card holds either a login form or, for an account already signed in,
 * a badge with the masked phone and buttons to continue or switch account. render swaps the card's
 * content only when the controller's showsLoginCard flag differs from the one shown, and does
 * nothing while the step is not current. Clicks go to the page controller. The login form gets its
 * own controller from the supplier, with this view as its host.
 */
#include <memory>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/auth/ui/login_card.h"
#include "features/onboarding/ui/onboarding_steps.h"
#include "features/proxy/ui/proxy_config_panel.h"
#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"

namespace cf {

namespace {

constexpr int kBadgeSize = 48;

// The account's round badge: a white person on the primary colour.
class PersonBadge final : public QWidget {
    Q_DISABLE_COPY_MOVE(PersonBadge)

public:
    explicit PersonBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kBadgeSize, kBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColorScheme::of().primary);
        painter.drawEllipse(rect());
        // unit scales a 48-unit drawing grid to kBadgeSize. At 48 it is 1, so the head is a circle
        // of radius 6 centred at (24, 19).
        const qreal unit = kBadgeSize / 48.0;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(24 * unit, 19 * unit), 6 * unit, 6 * unit);
        // Angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of the 22 by
        // 18 box as the shoulders.
        painter.drawChord(QRectF(13 * unit, 27 * unit, 22 * unit, 18 * unit), 0, 180 * 16);
    }
};

} // namespace

AuthStep::AuthStep(OnboardingPageController& page, AuthStepSupplier& supplier, QWidget* parent)
    : OnboardingStepView(page, parent)
    , m_supplier(supplier)
{
    QVBoxLayout* column = buildFrame(QStringLiteral("onboarding-auth"), OnboardingStep::auth);
    m_title = onboardingTitle(QString(), this);
    column->addWidget(m_title);
    column->addSpacing(12);
    ElevatedSurface* card = onboardingCard(this, true, kLoginCardPadding);
    m_cardLayout = static_cast<QVBoxLayout*>(card->layout());
    column->addWidget(card);

    auto* back = new QPushButton(QStringLiteral("上一步"), this);
    back->setObjectName(QStringLiteral("onboarding-auth-back"));
    setButtonVariant(back, AppButtonVariant::text);
    connect(back, &QPushButton::clicked, this, [this] { m_page.back(); });
    column->addWidget(back, 0, Qt::AlignHCenter);

    // The corner entry is built without a parent; setCornerWidget reparents it to the scaffold.
    scaffold()->setCornerWidget(new ProxyCornerEntry(m_supplier.proxyConfig()));
    render();
}

void AuthStep::render()
{
    if (!isCurrent())
        return;
    const bool login = m_page.state().auth.showsLoginCard;
    m_title->setText(login ? QStringLiteral("登录 Confera") : QStringLiteral("账号已就绪"));
    // The title follows every state change, but the card is kept when it already matches, so a
    // login form being filled in is not rebuilt.
    if (m_shownLoginCard == login)
        return;
    m_shownLoginCard = login;
    // The old card may be the sender of the click that led here.
    if (m_cardContent) {
        m_cardContent->hide();
        m_cardLayout->removeWidget(m_cardContent);
        m_cardContent->deleteLater();
    }
    m_cardContent = login ? buildLoginCard() : buildAccountCard();
    m_cardLayout->addWidget(m_cardContent);
    // Shown at once, not on the next turn, so that the column can fit it.
    m_cardContent->show();
    fitColumn();
}

QCoro::Task<void> AuthStep::loggedIn()
{
    // A login that ends after the user left the step moves nothing on.
    if (!isCurrent())
        co_return;
    QCoro::Task<void> continuing = m_page.continueAfterLogin();
    co_await continuing;
}

void AuthStep::openLegal(const QString& location)
{
    m_page.openLoginLink(location);
}

void AuthStep::openProxyDialog()
{
    spawn(showProxyConfigDialog(this, m_supplier.proxyConfig()));
}

QWidget* AuthStep::buildLoginCard()
{
    // Each login card gets a fresh controller from the supplier, with this view, through its
    // LoginHost side, as the host.
    return new LoginCard(m_supplier.loginController(static_cast<LoginHost&>(*this)), this);
}

QWidget* AuthStep::buildAccountCard()
{
    auto* account = new QWidget(this);
    auto* column = new QVBoxLayout(account);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new PersonBadge(account), 0, Qt::AlignHCenter);
    QLabel* phone =
        onboardingText(m_page.state().auth.phoneMasked, account, 20, AppColorScheme::of().onSurface, true);
    phone->setAlignment(Qt::AlignHCenter);
    column->addWidget(phone);

    auto* proceed = new QPushButton(QStringLiteral("继续"), account);
    proceed->setObjectName(QStringLiteral("onboarding-auth-continue"));
    setButtonVariant(proceed, AppButtonVariant::filled);
    proceed->setMinimumHeight(44);
    // Continuing with the shown account moves to the next step through the controller, without a
    // new login.
    connect(proceed, &QPushButton::clicked, this, [this] { m_page.next(); });
    column->addWidget(proceed);

    auto* switchAccount = new QPushButton(QStringLiteral("更换账号"), account);
    switchAccount->setObjectName(QStringLiteral("onboarding-auth-switch"));
    setButtonVariant(switchAccount, AppButtonVariant::text);
    setButtonTextColor(switchAccount, AppDesignTokens::of().textSecondary);
    connect(switchAccount, &QPushButton::clicked, this, [this] { m_page.switchAccount(); });
    column->addWidget(switchAccount);
    return account;
}

} // namespace cf
