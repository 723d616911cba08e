/*
 * Builds the first onboarding step: a welcome title and tagline, and a card about local encrypted
 * storage with a painted padlock. Below them come a consent row, with a checkbox and links to the
 * terms and privacy pages, a start button and a hint. The checkbox reports to the controller
 * through consentChanged, and the start button calls next. render then mirrors the controller's
 * intro state. It checks the box from consented and disables it while saving. It enables start
 * only after consent, and shows the hint until then.
 */
#include <memory>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/routing/route_paths.h"
#include "features/onboarding/ui/onboarding_steps.h"
#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"

namespace cf {

namespace {

constexpr int kLockSize = 32;
constexpr int kCardPadding = 20;

// A padlock in the primary colour.
class LockGlyph final : public QWidget {
    Q_DISABLE_COPY_MOVE(LockGlyph)

public:
    explicit LockGlyph(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kLockSize, kLockSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = AppColorScheme::of().primary;
        // The padlock is drawn on a 24-unit grid scaled to kLockSize. At 32 a unit is 4/3 px, so
        // the 2-unit pen is about 2.7 px wide.
        const qreal unit = kLockSize / 24.0;
        painter.setPen(QPen(color, 2 * unit, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // The top half of the 8 by 10 box is the shackle's arc, spanning y 3 to 8. The two lines
        // carry its sides from y 8 down to the body at y 11.
        painter.drawArc(QRectF(8 * unit, 3 * unit, 8 * unit, 10 * unit), 0, 180 * 16);
        painter.drawLine(QPointF(8 * unit, 8 * unit), QPointF(8 * unit, 11 * unit));
        painter.drawLine(QPointF(16 * unit, 8 * unit), QPointF(16 * unit, 11 * unit));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(5 * unit, 11 * unit, 14 * unit, 10 * unit), 2 * unit, 2 * unit);
    }
};

QWidget* buildPrivacyCard(QWidget* parent)
{
    const QColor secondary = AppDesignTokens::of().textSecondary;
    // Not raised: unlike the cards of the login and terms steps, this card gets no shadow.
    ElevatedSurface* card = onboardingCard(parent, false, kCardPadding);
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(8);
    column->addWidget(new LockGlyph(card), 0, Qt::AlignHCenter);
    auto* heading = onboardingText(QStringLiteral("数据加密存储于本机"), card, 15, AppColorScheme::of().onSurface, true);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    for (const QString& line : {QStringLiteral("会议录音和转写内容均存储在本机加密数据库中。"),
                                QStringLiteral("转写经云端服务实时处理，完成后即销毁，云端不留存。")}) {
        QLabel* text = onboardingText(line, card, 13, secondary);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
    }
    return card;
}

} // namespace

IntroStep::IntroStep(OnboardingPageController& page, QWidget* parent)
    : OnboardingStepView(page, parent)
{
    const QColor secondary = AppDesignTokens::of().textSecondary;
    QVBoxLayout* column = buildFrame(QStringLiteral("onboarding-intro"), OnboardingStep::intro);
    column->addWidget(onboardingTitle(QStringLiteral("欢迎使用 Confera"), this, AppTextStyle::pageTitle));
    QLabel* tagline = onboardingText(QStringLiteral("隐私优先的智能会议助手"), this, 14, secondary);
    tagline->setAlignment(Qt::AlignHCenter);
    column->addWidget(tagline);
    column->addSpacing(12);
    column->addWidget(buildPrivacyCard(this));
    column->addSpacing(8);
    buildConsentRow(column);

    m_next = new QPushButton(QStringLiteral("开始使用"), this);
    m_next->setObjectName(QStringLiteral("onboarding-intro-next"));
    setButtonVariant(m_next, AppButtonVariant::filled);
    m_next->setMinimumHeight(44);
    // The busy ring keeps the start label to pass to setBusy.
    m_nextBusy.emplace(m_next, QStringLiteral("开始使用"));
    connect(m_next, &QPushButton::clicked, this, [this] { m_page.next(); });
    column->addWidget(m_next);

    m_hint = onboardingText(QStringLiteral("勾选同意后继续"), this, 12, secondary);
    m_hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_hint);
    // render sets the box, the button and the hint from the state before fitColumn measures the
    // column.
    render();
    fitColumn();
}

void IntroStep::buildConsentRow(QVBoxLayout* column)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("onboarding-consent-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_checkBox = new QCheckBox(row);
    m_checkBox->setObjectName(QStringLiteral("onboarding-consent-checkbox"));
    setFormControlStyle(m_checkBox);
    // Only a user's click reports consent. The controller decides what the box shows, and render
    // sets it from that.
    connect(m_checkBox, &QCheckBox::clicked, this, [this](bool checked) {
        spawn(m_page.consentChanged(checked));
        // The click has toggled the box: it shows the consent again, also
        // when the click changed nothing.
        render();
    });
    const QColor text = AppColorScheme::of().onSurface;
    QPushButton* terms = onboardingLink(QStringLiteral("《服务条款》"), row);
    // Both legal pages open through the page controller, over the onboarding.
    connect(terms, &QPushButton::clicked, this, [this] { m_page.openOnTop(QString::fromLatin1(kTermsRoute)); });
    QPushButton* privacy = onboardingLink(QStringLiteral("《隐私政策》"), row);
    privacy->setObjectName(QStringLiteral("onboarding-consent-link"));
    connect(privacy, &QPushButton::clicked, this, [this] { m_page.openOnTop(QString::fromLatin1(kPrivacyRoute)); });

    layout->addWidget(m_checkBox);
    layout->addWidget(onboardingText(QStringLiteral("已阅读并同意"), row, 13, text));
    layout->addWidget(terms);
    layout->addWidget(onboardingText(QStringLiteral("与"), row, 13, text));
    layout->addWidget(privacy);
    column->addWidget(row, 0, Qt::AlignHCenter);
}

void IntroStep::render()
{
    const OnboardingIntroState& intro = m_page.state().intro;
    {
        // The blocker keeps setChecked from emitting the box's signals while it is set to match
        // the state.
        const QSignalBlocker quiet(m_checkBox);
        m_checkBox->setChecked(intro.consented);
    }
    m_checkBox->setEnabled(!intro.saving);
    // Start is enabled by consent alone; the busy ring shows a save in progress.
    m_next->setEnabled(intro.consented);
    m_nextBusy->setBusy(intro.saving);
    m_hint->setVisible(!intro.consented);
}

} // namespace cf
