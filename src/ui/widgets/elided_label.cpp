#include "ui/widgets/elided_label.h"

#include <utility>

#include "ui/list/row_tool_tip.h"

namespace cf {

ElidedLabel::ElidedLabel(QString fullText, QWidget* parent)
    : QLabel(parent)
    , m_fullText(std::move(fullText))
{
    setTextFormat(Qt::PlainText);
    // A file name or title may look like markup; the tip shows it as typed.
    setToolTip(plainToolTipText(m_fullText));
    setText(m_fullText);
}

ElidedLabel::~ElidedLabel() = default;

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, width()));
}

} // namespace cf
