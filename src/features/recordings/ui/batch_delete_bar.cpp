/*
 * Builds the delete-by-age row: an icon, a label in the secondary style, then one error-coloured
 * text button for each entry in kBatchDeleteDays, in array order, and a stretch. A click calls the
 * stored callback with that button's number of days. The bar itself keeps no other state and does
 * no deleting.
 */
#include "features/recordings/ui/batch_delete_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "features/recordings/ui/recording_glyphs.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kIconSize = 18;

} // namespace

BatchDeleteBar::BatchDeleteBar(std::function<void(int days)> onDeleteBefore, QWidget* parent)
    : QWidget(parent)
    , m_onDeleteBefore(std::move(onDeleteBefore))
{
    setObjectName(QStringLiteral("recording-batch-bar"));
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& scheme = AppColorScheme::of();

    auto* row = new QHBoxLayout(this);
    // Margins of 16 on the sides and 8 above and below; 4 between the items.
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(4);

    auto* icon = new QLabel(this);
    icon->setPixmap(recordingGlyphPixmap(RecordingGlyph::autoDelete, kIconSize, tokens.textSecondary, devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(makePlainLabel(QStringLiteral("删除"), this,
                                  {.font = appFont(AppTextStyle::secondary), .color = tokens.textSecondary}));
    row->addSpacing(4);

    // Small text buttons in the error colour.
    const QString look = QStringLiteral("QPushButton { color: %1; min-height: 28px; min-width: 0px; padding: 0px 8px; }")
                             .arg(scheme.error.name());
    // Each button gets a name built from its days, e.g. recording-batch-30 for 30, so it can be
    // found by object name.
    for (const int days : kBatchDeleteDays) {
        auto* button = new QPushButton(QString::number(days) + QStringLiteral("天前"), this);
        button->setObjectName(QStringLiteral("recording-batch-") + QString::number(days));
        setButtonVariant(button, AppButtonVariant::text);
        button->setStyleSheet(look);
        button->setFont(appFont(AppTextStyle::caption));
        button->setCursor(Qt::PointingHandCursor);
        // Keeps Enter from pressing a delete button when it has focus inside a dialog.
        button->setAutoDefault(false);
        // days is captured by value, so each button passes its own number even after the loop has
        // ended.
        connect(button, &QPushButton::clicked, this, [this, days] { m_onDeleteBefore(days); });
        row->addWidget(button);
    }
    // Pushes the buttons to the left and takes up the remaining width.
    row->addStretch(1);
}

} // namespace cf
