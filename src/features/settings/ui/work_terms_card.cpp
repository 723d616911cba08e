/*
 * Rebuilds the work terms card's body on each render. Before the terms are read the body is empty.
 * After a failed read it is an error line with a retry button. Otherwise it is a chip editor
 * seeded with the terms, and every change the user makes goes out as saveRequested. Each render
 * drops the previous body first, so the card holds at most one.
 */
#include "features/settings/ui/work_terms_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/terms/ui/terms_chip_input.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"

namespace cf {

WorkTermsCard::WorkTermsCard(QWidget* parent)
    : SettingsCard(QStringLiteral("常用术语"),
                   QStringLiteral("添加公司/团队专有术语，提升转写准确率（回车添加，可粘贴批量导入）"), parent)
{
}

WorkTermsCard::~WorkTermsCard() = default;

void WorkTermsCard::render(bool loaded, bool loadFailed, const QList<QString>& terms)
{
    // Later: the retry button that asked for this may still be in its click.
    if (m_content) {
        // Hiding takes the old body off screen at once, since deleteLater only frees it after
        // control returns to the event loop.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (!loaded)
        return;
    if (loadFailed) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(settings_ui::plainLabel(QStringLiteral("术语加载失败，加载成功前不可编辑"), row, 0, false,
                                                  AppDesignTokens::of().dangerText),
                          1);
        auto* retry = new QPushButton(QStringLiteral("重试加载"), row);
        retry->setObjectName(QStringLiteral("settings-work-terms-retry"));
        setButtonVariant(retry, AppButtonVariant::text);
        connect(retry, &QPushButton::clicked, this, &WorkTermsCard::retryRequested);
        layout->addWidget(retry);
        m_content = row;
    } else {
        // If the editor calls back after the card is gone, the guarded pointer turns that call
        // into nothing.
        QPointer<WorkTermsCard> self(this);
        m_content = new TermsChipInput(
            terms,
            [self](const QList<QString>& changed) {
                if (self)
                    emit self->saveRequested(changed);
            },
            QStringLiteral("settings-work-terms"), this);
    }
    rows()->addWidget(m_content);
}

} // namespace cf
