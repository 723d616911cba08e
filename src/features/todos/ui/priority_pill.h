#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QPainter;
class QRect;

namespace cf {

// A to-do's priority in a pill, as its row paints it: red for exactly "高",
// grey for any other text, an empty one too.
class PriorityPill final {
public:
    explicit PriorityPill(const QString& priority);

    QString text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QColor fillColor() const { return m_fillColor; }
    QFont font() const { return m_font; }

    QSize sizeHint() const;
    // Paints the pill filling `box`.
    void paint(QPainter& painter, const QRect& box) const;

private:
    QString m_text;
    QColor m_textColor;
    QColor m_fillColor;
    QFont m_font;
};

} // namespace cf
