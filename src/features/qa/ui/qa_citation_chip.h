#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QFont;
class QPainter;
class QRect;

namespace cf {

struct RagCitation;

// "[n] passage" on one line, or the meeting's title without a passage.
QString citationChipLabel(int number, const RagCitation& citation);
// The meeting and the source, then the passage: plain text.
QString citationToolTipText(const RagCitation& citation);
// The chip's font, and its size for `label` in that font.
QFont citationChipFont(const QFont& base);
QSize citationChipSize(const QString& label, const QFont& chipFont);
// Paints a chip showing `label` into `box`.
void paintCitationChip(QPainter& painter, const QRect& box, const QString& label, const QFont& chipFont, qreal ratio);

// One cited passage under an answer: a link icon and "[n] passage" on one
// line in the secondary colour on a faint background of it, so that chips
// of one meeting tell their passages apart (the meeting's title when the
// core gave no passage); the tooltip names the meeting and the source. A
// click asks to open the meeting at the passage.
class QaCitationChip final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaCitationChip)

public:
    QaCitationChip(int number, const RagCitation& citation, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_text;
};

} // namespace cf
