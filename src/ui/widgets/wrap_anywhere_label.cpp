/*
 * A plain-text QLabel that lays out and paints its text itself with a QTextLayout, so that a word
 * wider than the line can wrap inside. heightForWidth and paintEvent both go through layOut, so
 * the measured height and the drawn lines come from the same wrap. The layout is a mutable member
 * because const size queries rebuild it. Margins count the contents margins plus QLabel's margin
 * on each side.
 */
#include "ui/widgets/wrap_anywhere_label.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextOption>

namespace cf {

namespace {

// As wide as a label's sizeHint grows before it wraps.
constexpr int kPreferredLineCharacters = 80;

} // namespace

WrapAnywhereLabel::WrapAnywhereLabel(QWidget* parent)
    : QLabel(parent)
{
    // Word wrap together with the heightForWidth policy tells enclosing layouts that the height
    // depends on the width.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrapAnywhereLabel::~WrapAnywhereLabel() = default;

bool WrapAnywhereLabel::hasHeightForWidth() const
{
    return true;
}

int WrapAnywhereLabel::horizontalMargins() const
{
    const QMargins margins = contentsMargins();
    // margin() applies on both sides, hence twice.
    return margins.left() + margins.right() + 2 * margin();
}

int WrapAnywhereLabel::verticalMargins() const
{
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + 2 * margin();
}

qreal WrapAnywhereLabel::layOut(qreal width) const
{
    // The label shows its text as typed: line breaks in it are kept.
    QString shown = text();
    // QTextLayout breaks lines at LineSeparator, so each typed newline starts a new line.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout.setText(shown);
    m_layout.setFont(font());
    QTextOption option(alignment());
    // Breaks at word boundaries where it can and inside a word only when that word alone overflows
    // the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.beginLayout();
    qreal height = 0;
    // Leading goes between lines only, not above the first: three 17 px lines with leading 1 give
    // 17 + 1 + 17 + 1 + 17 = 53.
    const qreal leading = fontMetrics().leading();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        // Margins wider than the widget give a negative width, which is clamped to 0.
        line.setLineWidth(std::max<qreal>(width, 0));
        if (height > 0)
            height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    m_layout.endLayout();
    return height;
}

int WrapAnywhereLabel::heightForWidth(int width) const
{
    // Empty text skips the layout and takes only the margins.
    if (text().isEmpty())
        return verticalMargins();
    // Rounds the fractional layout height up so the last line is not cut by a pixel.
    return static_cast<int>(std::ceil(layOut(width - horizontalMargins()))) + verticalMargins();
}

QSize WrapAnywhereLabel::sizeHint() const
{
    const int oneLine = fontMetrics().horizontalAdvance(text());
    // The preferred width is the single-line width, capped at 80 average characters (560 px at an
    // average of 7 px), plus margins.
    const int width =
        std::min(oneLine, fontMetrics().averageCharWidth() * kPreferredLineCharacters) + horizontalMargins();
    return {width, heightForWidth(width)};
}

QSize WrapAnywhereLabel::minimumSizeHint() const
{
    // One character a line at the least; the height follows the width given.
    const int width = fontMetrics().maxWidth() + horizontalMargins();
    // Capped by sizeHint's width so a one-letter text gets no minimum wider than its preferred
    // width.
    return {std::min(width, sizeHint().width()), fontMetrics().height() + verticalMargins()};
}

void WrapAnywhereLabel::paintEvent(QPaintEvent*)
{
    // The painted area takes off the same margins that horizontalMargins and verticalMargins
    // count.
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const qreal height = layOut(area.width());
    qreal top = area.top();
    // Vertical alignment is applied here by hand; horizontal alignment reaches the lines through
    // the QTextOption in layOut.
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    QPainter painter(this);
    // The disabled colour group is used when the label is disabled, as a QLabel would.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    m_layout.draw(&painter, QPointF(area.left(), top));
}

} // namespace cf
