/*
 * Centres a 40-pixel spinner, a wrapped status line and a text-style cancel button in one column.
 * The status line starts empty, and setStatusText only replaces its text.
 */
#include "features/meeting/ui/meeting_starting_view.h"

#include <utility>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_spinner.h"

namespace cf {

namespace {

constexpr int kSpinnerSize = 40;
// The spinner turns 6 degrees per step.
constexpr int kSpinnerDegreesPerStep = 6;

} // namespace

MeetingStartingView::MeetingStartingView(std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-starting-view"));
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);

    auto* spinner = new AppSpinner(this, kSpinnerSize, 4, kSpinnerDegreesPerStep);
    spinner->setObjectName(QStringLiteral("meeting-starting-indicator"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);

    m_status = makePlainLabel(QString(), this,
                              PlainLabelStyle{.font = appFont(AppTextStyle::secondary),
                                              .color = AppDesignTokens::of().textSecondary,
                                              .alignment = Qt::AlignCenter,
                                              .wordWrap = true});
    m_status->setObjectName(QStringLiteral("meeting-starting-status"));
    column->addWidget(m_status, 0, Qt::AlignHCenter);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("meeting-starting-cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    setButtonVariant(cancel, AppButtonVariant::text);
    // The connection ends with this view; an empty onCancel makes the click do nothing.
    connect(cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
}

void MeetingStartingView::setStatusText(const QString& text)
{
    // The text is shown as given; an empty string leaves a blank line under the spinner.
    m_status->setText(text);
}

} // namespace cf
