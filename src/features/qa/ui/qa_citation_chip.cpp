/*
 * Builds and paints citation chips. It provides the "[n] title" label, a tooltip naming the
 * meeting and the source type and quoting the passage, a 12-pixel font, and a size made of
 * padding, icon, gap and text width, capped at kMaxWidth. paintCitationChip lays out the same
 * pieces in a box: a rounded faint background, the icon at the left padding centred vertically,
 * and the label elided to the remaining width. The size function and the painter must agree on
 * these constants.
 */
#include "features/qa/ui/qa_citation_chip.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "features/qa/logic/rag_frames.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"

namespace cf {

namespace {

constexpr int kIconSize = 14;
constexpr int kPaddingX = 8;
constexpr int kGap = 4;
constexpr int kHeight = 24;
constexpr int kMaxWidth = 280;

QString sourceText(const RagCitation& citation)
{
    // Any source type other than "note" or "material", including an empty one, gets the last
    // label.
    if (citation.sourceType == QLatin1String("note"))
        return QStringLiteral("会议纪要");
    if (citation.sourceType == QLatin1String("material"))
        return citation.fileName.isEmpty() ? QStringLiteral("会议材料") : QStringLiteral("会议材料 ") + citation.fileName;
    return QStringLiteral("会议转写");
}

} // namespace

QString citationChipLabel(int number, const RagCitation& citation)
{
    return QStringLiteral("[%1] ").arg(number) + citation.meetingTitle;
}

QString citationToolTipText(const RagCitation& citation)
{
    // An empty title gets a fixed fallback title so the tooltip never shows empty brackets.
    const QString title = citation.meetingTitle.isEmpty() ? QStringLiteral("无标题会议") : citation.meetingTitle;
    QString tip = QStringLiteral("《%1》· %2").arg(title, sourceText(citation));
    if (!citation.text.isEmpty())
        tip += QLatin1Char('\n') + citation.text;
    return tip;
}

QFont citationChipFont(const QFont& base)
{
    QFont chipFont = base;
    chipFont.setPixelSize(12);
    return chipFont;
}

QSize citationChipSize(const QString& label, const QFont& chipFont)
{
    const int textWidth = QFontMetrics(chipFont).horizontalAdvance(label);
    // Padding 16, icon 14 and gap 4 add 34 pixels. A 300-pixel label gives 334, which is capped to
    // 280, and paintCitationChip then elides the text.
    return {std::min(kMaxWidth, 2 * kPaddingX + kIconSize + kGap + textWidth), kHeight};
}

void paintCitationChip(QPainter& painter, const QRect& box, const QString& label, const QFont& chipFont, qreal ratio)
{
    const QColor secondary = AppDesignTokens::of().textSecondary;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The fill is the text colour at 8% opacity, so background and text share one hue.
    painter.setBrush(withOpacity(secondary, 0.08));
    painter.drawRoundedRect(QRectF(box), 6, 6);
    // With the fixed height, (24 - 14) / 2 puts the icon 5 pixels below the top.
    const int iconTop = box.top() + (box.height() - kIconSize) / 2;
    painter.drawPixmap(box.left() + kPaddingX, iconTop, appSvgIconPixmap(AppSvgIcon::link, kIconSize, secondary, ratio));
    // Text starts 26 pixels in, after the padding, icon and gap, and leaves the right padding
    // free.
    const QRect textBox(box.left() + kPaddingX + kIconSize + kGap, box.top(),
                        box.width() - 2 * kPaddingX - kIconSize - kGap, box.height());
    const QFontMetrics metrics(chipFont);
    painter.setFont(chipFont);
    painter.setPen(secondary);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(label, Qt::ElideRight, textBox.width()));
    painter.restore();
}

} // namespace cf
