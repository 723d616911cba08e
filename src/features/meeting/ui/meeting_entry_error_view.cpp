/*
 * A centred column of an error icon, a wrapping message label and a filled button back to the
 * meetings list that runs onBack if it is set. The label starts empty and changes only through
 * setErrorText.
 */
#include "features/meeting/ui/meeting_entry_error_view.h"

#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kIconSize = 48;

} // namespace

MeetingEntryErrorView::MeetingEntryErrorView(std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-entry-error-view"));
    auto* column = new QVBoxLayout(this);
    // Aligning the layout keeps the group together in the middle of the page instead of spreading
    // its widgets over the full height.
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("meeting-init-error-icon"));
    // The pixmap is drawn once, at the device pixel ratio the widget has while it is constructed.
    icon->setPixmap(appSvgIconPixmap(AppSvgIcon::error, kIconSize, AppColorScheme::of().error, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    m_text = makePlainLabel(QString(), this,
                            PlainLabelStyle{.font = appFont(AppTextStyle::body),
                                            .alignment = Qt::AlignCenter,
                                            .wordWrap = true});
    m_text->setObjectName(QStringLiteral("meeting-init-error-text"));
    // The cap makes a long message wrap into a narrow column instead of running across the whole
    // page.
    m_text->setMaximumWidth(480);
    column->addWidget(m_text, 0, Qt::AlignHCenter);

    auto* back = new QPushButton(QStringLiteral("返回会议列表"), this);
    back->setObjectName(QStringLiteral("meeting-init-error-back"));
    back->setCursor(Qt::PointingHandCursor);
    setButtonVariant(back, AppButtonVariant::filled);
    connect(back, &QPushButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    column->addWidget(back, 0, Qt::AlignHCenter);
}

// Only the message changes; the icon and the back button stay as built.
void MeetingEntryErrorView::setErrorText(const QString& text)
{
    m_text->setText(text);
}

} // namespace cf
