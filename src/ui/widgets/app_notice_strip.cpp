/*
 * Builds a page-wide notice row. The constructor paints the style's background, adds a wrapping
 * label that takes the spare width, and starts hidden. addAction appends buttons after the label
 * in call order, and setText both fills the label and shows or hides the strip.
 */
#include "ui/widgets/app_notice_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

AppNoticeStrip::AppNoticeStrip(const QString& key, const QString& textKey, const NoticeStripStyle& style,
                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(key);
    // Without autoFillBackground the Window colour set just below would not be painted, and the
    // strip would show whatever lies behind it.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, style.background);
    setPalette(background);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(style.margins);
    m_row->setSpacing(8);
    m_text = makePlainLabel(QString(), this,
                            PlainLabelStyle{.font = appFont(AppTextStyle::label), .semiBold = style.semiBold,
                                            .color = style.text, .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                            .wordWrap = true});
    m_text->setObjectName(textKey);
    m_row->addWidget(m_text, 1);
    setVisible(false);
}

QPushButton* AppNoticeStrip::addAction(const QString& label, const QString& key, const QColor& color)
{
    auto* button = new QPushButton(label, this);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    setButtonVariant(button, AppButtonVariant::text);
    if (color.isValid())
        setButtonTextColor(button, color);
    m_row->addWidget(button);
    return button;
}

void AppNoticeStrip::setText(const std::optional<QString>& text)
{
    // An absent optional and an empty string are treated alike: both clear the label and hide the
    // strip.
    const bool shown = text && !text->isEmpty();
    m_text->setText(shown ? *text : QString());
    setVisible(shown);
}

QString AppNoticeStrip::text() const
{
    return m_text->text();
}

} // namespace cf
