/*
 * Builds the view shown for an imported meeting whose transcription failed: an error mark, a fixed
 * title, a wrapping reason line and a row with "删除" and "重新导入", stacked in one centred column. The
 * buttons do nothing themselves; each click is only re-emitted as deleteClicked or
 * importAgainClicked, and the owner decides what follows. The reason starts empty and changes only
 * through setReason, so the owner calls it every time it shows the view.
 */
#include "features/postmeeting/ui/postmeeting_import_failed_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/session/import_failures.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/wrap_anywhere_label.h"

namespace cf {

PostMeetingImportFailedView::PostMeetingImportFailedView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("postmeeting-import-failed"));
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* mark = new QLabel;
    mark->setPixmap(appSvgIconPixmap(AppSvgIcon::error, 40, AppColorScheme::of().error, devicePixelRatioF()));
    QLabel* title = makePlainLabel(kImportFailedLabel, nullptr, {.pixelSize = 16, .semiBold = true});
    title->setObjectName(QStringLiteral("postmeeting-import-failed-title"));
    // The reason may name a file (a refused subtitle file) longer than a
    // line: it wraps inside the name rather than being cut on both sides.
    m_reason = new WrapAnywhereLabel;
    m_reason->setAlignment(Qt::AlignCenter);
    QFont reasonFont = m_reason->font();
    reasonFont.setPixelSize(13);
    m_reason->setFont(reasonFont);
    setWindowTextColor(m_reason, tokens.textSecondary);
    m_reason->setObjectName(QStringLiteral("postmeeting-import-failed-reason"));
    // The 480 px cap is what makes a long reason wrap inside the centred column instead of
    // widening it to the text's full length.
    m_reason->setMaximumWidth(480);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(12);
    auto* remove = new QPushButton(QStringLiteral("删除"), buttons);
    remove->setObjectName(QStringLiteral("postmeeting-import-delete"));
    // Neither button is auto-default, so taking focus does not make either of them the default
    // button; delete and retry happen only on a click.
    remove->setAutoDefault(false);
    setButtonVariant(remove, AppButtonVariant::outlined);
    connect(remove, &QPushButton::clicked, this, &PostMeetingImportFailedView::deleteClicked);
    auto* again = new QPushButton(QStringLiteral("重新导入"), buttons);
    again->setObjectName(QStringLiteral("postmeeting-import-retry"));
    again->setAutoDefault(false);
    setButtonVariant(again, AppButtonVariant::filled);
    connect(again, &QPushButton::clicked, this, &PostMeetingImportFailedView::importAgainClicked);
    row->addWidget(remove);
    row->addWidget(again);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makeCentredColumn(this, {mark, title, m_reason, buttons}));
}

// The page calls this on every render that has a failed import, so the reason always follows the
// latest state; the text is replaced whole.
void PostMeetingImportFailedView::setReason(const QString& reason)
{
    m_reason->setText(reason);
}

} // namespace cf
