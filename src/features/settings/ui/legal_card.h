#pragma once

#include "features/settings/ui/navigation_card.h"

namespace cf {

// The terms of service and the privacy policy.
class LegalCard final : public NavigationCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LegalCard)

public:
    explicit LegalCard(QWidget* parent);
    ~LegalCard() override;

signals:
    // The route of the text chosen.
    void opened(const QString& location);
};

} // namespace cf
