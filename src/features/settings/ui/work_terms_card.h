#pragma once

#include <QList>
#include <QString>

#include "features/settings/ui/settings_card.h"

namespace cf {

// The work terms: nothing before they are read, their chips once read, or a
// way to read them again after a failed read.
class WorkTermsCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkTermsCard)

public:
    explicit WorkTermsCard(QWidget* parent);
    ~WorkTermsCard() override;

    void render(bool loaded, bool loadFailed, const QList<QString>& terms);

signals:
    void saveRequested(QList<QString> terms);
    void retryRequested();

private:
    QWidget* m_content = nullptr;
};

} // namespace cf
