/*
 * Fills a navigation card with a terms row and a privacy policy row; a click on either emits
 * opened with that text's route, and the card navigates nowhere itself.
 */
#include "features/settings/ui/legal_card.h"

#include <QPushButton>

#include "core/routing/route_paths.h"

namespace cf {

using settings_ui::subtleLook;

LegalCard::LegalCard(QWidget* parent)
    : NavigationCard(parent)
{
    // The row keys become the object names, and the version each subtitle shows is fixed text.
    QPushButton* terms = addRow(QStringLiteral("settings-terms"), QStringLiteral("服务条款"),
                                QStringLiteral("服务使用约定与责任说明（V1.1）"), subtleLook(AppIcon::documentOutline));
    connect(terms, &QPushButton::clicked, this, [this] { emit opened(QString::fromLatin1(kTermsRoute)); });
    QPushButton* privacy = addRow(QStringLiteral("settings-privacy-policy"), QStringLiteral("隐私政策"),
                                  QStringLiteral("查看我们如何处理你的数据（V1.3）"), subtleLook(AppSvgIcon::shield));
    connect(privacy, &QPushButton::clicked, this, [this] { emit opened(QString::fromLatin1(kPrivacyRoute)); });
}

LegalCard::~LegalCard() = default;

} // namespace cf
