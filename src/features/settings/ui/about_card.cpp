/*
 * Builds the about card as untitled rows: the application's version, a one-line description and
 * the support address.
 */
#include "features/settings/ui/about_card.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/update/app_version.h"
#include "ui/pages/support_contact.h"

namespace cf {

AboutCard::AboutCard(QWidget* parent)
    : SettingsCard(QString(), QString(), parent)
{
    rows()->addWidget(
        settings_ui::plainLabel(QStringLiteral("Confera v") + QString::fromLatin1(appVersion()), this, 14, true));
    rows()->addWidget(settings_ui::secondaryLabel(QStringLiteral("隐私优先的智能会议助手"), this));
    QLabel* feedback = settings_ui::secondaryLabel(QStringLiteral("反馈邮箱：") + supportEmail(), this);
    // The object name lets the address label be found by name.
    feedback->setObjectName(QStringLiteral("settings-feedback-email"));
    rows()->addWidget(feedback);
}

AboutCard::~AboutCard() = default;

} // namespace cf
