#include "features/auth/ui/login_card.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "core/routing/route_paths.h"
#include "platform/async/spawn.h"
#include "ui/pages/first_show.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_busy_ring.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/wrap_anywhere_label.h"

namespace cf {

namespace {

constexpr int kColumnWidth = 360;
constexpr int kSendButtonHeight = 48;
constexpr int kSendButtonSpacing = 8;
constexpr int kCodeMaxLength = 6;
// QLineEdit keeps this much room between its contents rectangle and the text.
constexpr int kLineEditTextMargin = 2;

// A line edit with a fixed prefix drawn before the text; the prefix is not
// part of text().
class PrefixedLineEdit final : public QLineEdit {
public:
    PrefixedLineEdit(const QString& prefix, QWidget* parent)
        : QLineEdit(parent)
        , m_prefix(new QLabel(prefix, this))
    {
        m_prefix->setObjectName(QStringLiteral("login-phone-prefix"));
        m_prefix->setTextFormat(Qt::PlainText);
        m_prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextMargins(m_prefix->sizeHint().width(), 0, 0, 0);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLineEdit::resizeEvent(event);
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        const QSize size = m_prefix->sizeHint();
        m_prefix->setGeometry(contents.left() + kLineEditTextMargin, contents.top() + (contents.height() - size.height()) / 2,
                              size.width(), size.height());
    }

private:
    QLabel* m_prefix;
};

// The send button's tonal look: the secondary container colours.
QString tonalStyle()
{
    const AppColorScheme& scheme = AppColorScheme::of();
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %2; border-radius: 8px; padding: 0px 12px; }"
                          "QPushButton:focus { border: 2px solid %5; padding: 0px 11px; }"
                          "QPushButton:disabled { color: %3; background: %4; border-color: %4; }")
        .arg(scheme.onSecondaryContainer.name(), scheme.secondaryContainer.name(), scheme.onSurfaceVariant.name(),
             scheme.surfaceContainerHighest.name(), scheme.onPrimaryContainer.name());
}

QString footerHtml()
{
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>");
    const QString primary = AppColorScheme::of().primary.name();
    return QStringLiteral("登录即表示同意 ") + link.arg(QString::fromLatin1(kTermsRoute), primary, QStringLiteral("服务条款")) +
           QStringLiteral(" 与 ") + link.arg(QString::fromLatin1(kPrivacyRoute), primary, QStringLiteral("隐私政策"));
}

// The height of one line of Chinese text in `label` (CJK glyphs stand taller
// than the font's ascent and descent alone).
int lineHeight(QLabel* label)
{
    const QString text = label->text();
    label->setText(QStringLiteral("验证码有效"));
    const int height = label->sizeHint().height();
    label->setText(text);
    return height;
}

void keepRoomWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

LoginCard::LoginCard(std::unique_ptr<LoginController> controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("login-card"));
    buildForm();
    connect(m_controller.get(), &ControllerBase::stateChanged, this, &LoginCard::render);
    render();
}

// The controller, and with it the countdown's timer, goes with the card:
// no tick reaches a card that is gone.
LoginCard::~LoginCard() = default;

qint64 LoginCard::countdown() const
{
    return m_controller->state().countdown;
}

void LoginCard::buildForm()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    setFixedWidth(kColumnWidth);

    column->addWidget(makePlainLabel(QStringLiteral("手机号"), this));
    m_phone = new PrefixedLineEdit(QStringLiteral("+86 "), this);
    m_phone->setObjectName(QStringLiteral("login-phone"));
    setFormControlStyle(m_phone);
    m_phone->setFixedHeight(kSendButtonHeight);
    m_phone->setPlaceholderText(QStringLiteral("请输入手机号"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(m_phone, &QLineEdit::textChanged, m_controller.get(), &LoginController::setPhone);
    connect(m_phone, &QLineEdit::returnPressed, this, [this] { m_code->setFocus(Qt::TabFocusReason); });
    focusAfterFirstShow(m_phone);
    column->addWidget(m_phone);

    column->addWidget(makePlainLabel(QStringLiteral("验证码"), this));
    column->addWidget(buildCodeRow());

    m_expireHint = makePlainLabel(QString(), this, {.color = tokens.textSecondary});
    m_expireHint->setObjectName(QStringLiteral("login-expire-hint"));
    // The hint and the error block keep their room while hidden, so the
    // login button does not jump when either appears.
    m_expireHint->setMinimumHeight(lineHeight(m_expireHint));
    keepRoomWhenHidden(m_expireHint);
    column->addWidget(m_expireHint);

    m_errorBlock = new QWidget(this);
    auto* errorColumn = new QVBoxLayout(m_errorBlock);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(2);
    // A message may hold a path (a store that cannot be opened) wider than
    // the card: it wraps inside the path rather than being cut.
    m_errorText = new WrapAnywhereLabel(m_errorBlock);
    setWindowTextColor(m_errorText, AppColorScheme::of().error);
    m_errorText->setObjectName(QStringLiteral("login-error"));
    m_errorText->setMinimumHeight(lineHeight(m_errorText));
    m_proxyHint = new QPushButton(QStringLiteral("代理设置"), m_errorBlock);
    m_proxyHint->setObjectName(QStringLiteral("login-proxy-hint"));
    setButtonVariant(m_proxyHint, AppButtonVariant::text);
    connect(m_proxyHint, &QPushButton::clicked, m_controller.get(), &LoginController::openProxyDialog);
    // One line high, like a link under the error: as a full button its
    // kept room left a wide gap above "登录" on every visit.
    m_proxyHint->setStyleSheet(QStringLiteral("QPushButton { min-height: 0px; padding: 0px 4px; }"));
    m_proxyHint->setFixedHeight(lineHeight(m_errorText) + 4);
    errorColumn->addWidget(m_errorText);
    errorColumn->addWidget(m_proxyHint, 0, Qt::AlignLeft);
    keepRoomWhenHidden(m_proxyHint);
    keepRoomWhenHidden(m_errorBlock);
    column->addWidget(m_errorBlock);

    m_submit = new QPushButton(QStringLiteral("登录"), this);
    m_submit->setObjectName(QStringLiteral("login-submit"));
    m_submit->setMinimumHeight(kSendButtonHeight);
    setButtonVariant(m_submit, AppButtonVariant::filled);
    m_submitBusy = addButtonBusyRing(m_submit, Qt::white);
    connect(m_submit, &QPushButton::clicked, this, [this] { spawn(m_controller->submit()); });
    column->addWidget(m_submit);

    column->addWidget(buildFooter());
}

QWidget* LoginCard::buildCodeRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSendButtonSpacing);
    m_code = new QLineEdit(row);
    m_code->setObjectName(QStringLiteral("login-code"));
    setFormControlStyle(m_code);
    m_code->setFixedHeight(kSendButtonHeight);
    m_code->setPlaceholderText(QStringLiteral("请输入验证码"));
    m_code->setMaxLength(kCodeMaxLength);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_code, &QLineEdit::textChanged, m_controller.get(), &LoginController::setCode);
    // Enter logs in only when the button would.
    connect(m_code, &QLineEdit::returnPressed, this, [this] { spawn(m_controller->submit()); });

    m_sendSms = new QPushButton(QStringLiteral("发送验证码"), row);
    m_sendSms->setObjectName(QStringLiteral("login-send-sms"));
    m_sendSms->setFixedHeight(kSendButtonHeight);
    m_sendSms->setStyleSheet(tonalStyle());
    m_sendBusy = addButtonBusyRing(m_sendSms);
    // As wide as its longest label: the countdown ("59s") must not shrink it.
    m_sendSms->setMinimumWidth(m_sendSms->sizeHint().width());
    connect(m_sendSms, &QPushButton::clicked, this, &LoginCard::sendSms);

    layout->addWidget(m_code, 1);
    layout->addWidget(m_sendSms);
    return row;
}

QWidget* LoginCard::buildFooter()
{
    // Our own fixed text; the only rich text of the card.
    auto* footer = new QLabel(footerHtml(), this);
    footer->setObjectName(QStringLiteral("login-footer"));
    footer->setTextFormat(Qt::RichText);
    footer->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    footer->setAlignment(Qt::AlignCenter);
    QFont font = footer->font();
    font.setPixelSize(12);
    footer->setFont(font);
    setWindowTextColor(footer, AppDesignTokens::of().textSecondary);
    connect(footer, &QLabel::linkActivated, m_controller.get(), &LoginController::openLink);
    return footer;
}

void LoginCard::render()
{
    const LoginViewState& state = m_controller->state();
    // A button disabled under the user's hands would hand the focus down
    // the window's chain, to the step's "上一步" or the page's "代理设置",
    // where one Space leaves the login: the code field, where a refused
    // code is corrected, takes it first.
    const auto focused = [](const QWidget* button) { return button->window()->focusWidget() == button; };
    if ((!state.canSubmit && focused(m_submit)) || (!state.canSendSms && focused(m_sendSms)))
        m_code->setFocus(Qt::OtherFocusReason);
    setButtonBusy(m_sendSms, m_sendBusy, state.sending, state.sendLabel);
    m_sendSms->setEnabled(state.canSendSms);

    m_expireHint->setVisible(state.expireHint.has_value());
    if (state.expireHint)
        m_expireHint->setText(*state.expireHint);

    // The text before the block is shown: shown with it, the block is
    // measured with every line of it by the layouts above.
    m_errorText->setText(state.error.value_or(QString()));
    m_errorBlock->setVisible(state.error.has_value());
    m_proxyHint->setVisible(state.showProxyHint);

    setButtonBusy(m_submit, m_submitBusy, state.submitting, QStringLiteral("登录"));
    m_submit->setEnabled(state.canSubmit);
}

void LoginCard::sendSms()
{
    // The button is disabled while the code is on its way; the code field is
    // where the user goes next, so the focus waits there instead of being lost.
    if (m_sendSms->hasFocus() || !QApplication::focusWidget())
        m_code->setFocus(Qt::OtherFocusReason);
    spawn(m_controller->sendSms());
}

} // namespace cf
