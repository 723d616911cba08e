#include "features/importing/ui/import_elided_label.h"

#include "ui/list/row_tool_tip.h"

namespace cf {

ImportElidedLabel::ImportElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

ImportElidedLabel::~ImportElidedLabel() = default;

void ImportElidedLabel::setFullText(const QString& text)
{
    if (text == m_fullText && !this->text().isEmpty())
        return;
    m_fullText = text;
    // A file name or title may look like markup; the tip shows it as typed.
    setToolTip(plainToolTipText(text));
    elide();
}

void ImportElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ImportElidedLabel::elide()
{
    setText(width() > 1 ? fontMetrics().elidedText(m_fullText, Qt::ElideRight, width()) : m_fullText);
}

} // namespace cf
