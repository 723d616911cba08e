/*
 * Builds the work-terms step: a title and two lines of explanation, a card, and a note that the
 * terms can be changed later. The card holds a chip editor for the terms, an error line, and back
 * and submit buttons. Edits go straight to the controller through setTerms, and submit spawns
 * complete(). render copies the controller's state back: the terms, the error text, and the saving
 * flag, which disables both buttons and spins the submit ring.
 */
#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/onboarding/ui/onboarding_steps.h"
#include "features/terms/ui/terms_chip_input.h"
#include "platform/async/spawn.h"
#include "ui/pages/first_show.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"

namespace cf {

namespace {

constexpr int kCardPadding = 24;

} // namespace

BackgroundStep::BackgroundStep(OnboardingPageController& page, QWidget* parent)
    : OnboardingStepView(page, parent)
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

    // When the step is current, render fills the widgets from the state before fitColumn measures
    // the column.
    render();
    fitColumn();
}

QWidget* BackgroundStep::buildCard()
{
    ElevatedSurface* card = onboardingCard(this, true, kCardPadding);
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(12);
    column->addWidget(onboardingText(QStringLiteral("你的常用术语"), card, 14, AppColorScheme::of().onSurface, true));

    // The editor starts from the controller's list and reports each change back to it, so the
    // controller holds the terms that submit stores.
    m_terms = new TermsChipInput(
        m_page.state().terms, [this](const QList<QString>& terms) { m_page.setTerms(terms); },
        QStringLiteral("bg-terms"), card);
    column->addWidget(m_terms);
    focusAfterFirstShow(m_terms);

    m_errorText = onboardingText(QString(), card, 13, AppColorScheme::of().error);
    m_errorText->setObjectName(QStringLiteral("bg-error"));
    column->addWidget(m_errorText);

    auto* row = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("上一步"), card);
    m_back->setObjectName(QStringLiteral("onboarding-bg-back"));
    setButtonVariant(m_back, AppButtonVariant::text);
    connect(m_back, &QPushButton::clicked, this, [this] { m_page.back(); });
    m_submit = new QPushButton(QStringLiteral("完成设置"), card);
    m_submit->setObjectName(QStringLiteral("bg-submit"));
    setButtonVariant(m_submit, AppButtonVariant::filled);
    m_submit->setMinimumHeight(40);
    // The ring is given the button's label, which setBusy passes on each time it is called.
    m_submitBusy.emplace(m_submit, QStringLiteral("完成设置"));
    // complete() is spawned, not awaited, so the click returns at once; progress shows through
    // render's saving flag.
    connect(m_submit, &QPushButton::clicked, this, [this] { spawn(m_page.complete()); });
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_submit);
    column->addLayout(row);
    return card;
}

void BackgroundStep::render()
{
    if (!isCurrent())
        return;
    const OnboardingPageViewState& state = m_page.state();
    // The editor follows the holder's list, e.g. after the holder was
    // dropped and started afresh.
    m_terms->setTerms(state.terms);
    m_errorText->setText(state.background.error.value_or(QString()));
    // Whether the line shows depends on an error being present, not on its text.
    m_errorText->setVisible(state.background.error.has_value());
    m_back->setEnabled(!state.background.saving);
    m_submit->setEnabled(!state.background.saving);
    m_submitBusy->setBusy(state.background.saving);
}

} // namespace cf
