#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/config/settings.h"
#include "core/errors/result.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/stats/stats.h"
#include "features/onboarding/logic/onboarding_recorder.h"
#include "features/onboarding/ui/onboarding_steps.h"
#include "features/terms/ui/terms_chip_input.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/first_show.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"

namespace cf {

namespace {

constexpr int kCardPadding = 24;

} // namespace

BackgroundStep::BackgroundStep(ProviderContainer& container, Router* router, QWidget* parent)
    : OnboardingStepView(container, router, parent)
{
    const QColor secondary = AppDesignTokens::of().textSecondary;
    QVBoxLayout* column = buildFrame(QStringLiteral("onboarding-background"), OnboardingStep::background);
    column->addWidget(onboardingTitle(QStringLiteral("常用术语"), this));
    for (const QString& line : {QStringLiteral("开会时这些词会被优先准确识别，"), QStringLiteral("人名、缩写、行业词不再被听错")}) {
        QLabel* text = onboardingText(line, this, 14, secondary);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
    }
    column->addSpacing(12);
    column->addWidget(buildCard());
    QLabel* later = onboardingText(QStringLiteral("随时可在『设置 → 常用术语』中修改"), this, 12, secondary);
    later->setAlignment(Qt::AlignHCenter);
    column->addWidget(later);

    // The editor follows the holder's list, e.g. after the holder was
    // dropped and started afresh.
    m_container.listen(onboardingControllerProvider, this,
                       ProviderListener<OnboardingState>([this](const auto&, const OnboardingState& next) {
                           if (isCurrent())
                               m_terms->setTerms(next.terms);
                       }));
    render();
    fitColumn();
}

QWidget* BackgroundStep::buildCard()
{
    ElevatedSurface* card = onboardingCard(this, true, kCardPadding);
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(12);
    column->addWidget(onboardingText(QStringLiteral("你的常用术语"), card, 14, AppColorScheme::of().onSurface, true));

    m_terms = new TermsChipInput(
        m_container.read(onboardingControllerProvider).terms,
        [this](const QList<QString>& terms) { controller().setTerms(terms); }, QStringLiteral("bg-terms"), card);
    column->addWidget(m_terms);
    focusAfterFirstShow(m_terms);

    m_errorText = onboardingText(QString(), card, 13, AppColorScheme::of().error);
    m_errorText->setObjectName(QStringLiteral("bg-error"));
    column->addWidget(m_errorText);

    auto* row = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("上一步"), card);
    m_back->setObjectName(QStringLiteral("onboarding-bg-back"));
    setButtonVariant(m_back, AppButtonVariant::text);
    connect(m_back, &QPushButton::clicked, this, [this] { controller().back(); });
    m_submit = new QPushButton(QStringLiteral("完成设置"), card);
    m_submit->setObjectName(QStringLiteral("bg-submit"));
    setButtonVariant(m_submit, AppButtonVariant::filled);
    m_submit->setMinimumHeight(40);
    m_submitBusy.emplace(m_submit, QStringLiteral("完成设置"));
    connect(m_submit, &QPushButton::clicked, this, [this] { spawn(submit()); });
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_submit);
    column->addLayout(row);
    return card;
}

void BackgroundStep::render()
{
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
    m_back->setEnabled(!m_saving);
    m_submit->setEnabled(!m_saving);
    m_submitBusy->setBusy(m_saving);
}

QCoro::Task<void> BackgroundStep::submit()
{
    if (m_saving)
        co_return;
    const QPointer<OnboardingStepView> self = this;
    ProviderContainer& container = m_container;
    const QPointer<Router> router = m_router;
    m_saving = true;
    m_error.reset();
    render();

    const OnboardingRecorder recorder(OnboardingServices::of(container));
    const QList<QString> terms = container.read(onboardingControllerProvider).terms;
    const Result<void> stored = co_await recorder.storeTerms(terms);
    if (!stillShown(self))
        co_return;
    if (const Fail* failure = stored.failure()) {
        showFailure(failure->error().userMessage());
        co_return;
    }
    const Result<void> marked = co_await recorder.markOnboarded();
    if (!stillShown(self))
        co_return;
    if (const Fail* failure = marked.failure()) {
        // The terms stored above stay stored; pressing again repeats both.
        showFailure(failure->error().userMessage());
        co_return;
    }
    cfInfo(QStringLiteral("onboarding"), QStringLiteral("background step done, onboarding complete"));
    Stats::log(QStringLiteral("onboarding_completed"));
    // The flag lets the router's redirect move on by itself, which may take
    // this page away; the explicit navigation below needs only the router.
    container.set(onboardedProvider, std::optional<bool>(true));
    if (self) {
        m_saving = false;
        render();
    }
    if (router)
        router->go(QString::fromLatin1(kHomeRoute));
}

void BackgroundStep::showFailure(const QString& message)
{
    m_saving = false;
    m_error = message;
    render();
}

} // namespace cf
