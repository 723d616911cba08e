#include "features/importing/ui/import_elided_label.h"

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
    setToolTip(text);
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
