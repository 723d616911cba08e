#pragma once

#include <QSize>
#include <QString>

class QFont;
class QPainter;
class QRect;

namespace cf {

struct RagCitation;

// A cited meeting under an answer is a chip: a link icon and "[n] title" on
// one line in the secondary colour on a faint background of it; its
// tooltip names the meeting and the source and quotes the cited passage.

// "[n] " and the cited meeting's title.
QString citationChipLabel(int number, const RagCitation& citation);
// The meeting and the source, then the passage: plain text.
QString citationToolTipText(const RagCitation& citation);
// The chip's font, and its size for `label` in that font.
QFont citationChipFont(const QFont& base);
QSize citationChipSize(const QString& label, const QFont& chipFont);
// Paints a chip showing `label` into `box`.
void paintCitationChip(QPainter& painter, const QRect& box, const QString& label, const QFont& chipFont, qreal ratio);

} // namespace cf
