#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace cf {

// The line glyphs of the recordings page that the shared icon set lacks.
enum class RecordingGlyph { backArrow, download, trash, autoDelete };

QPixmap recordingGlyphPixmap(RecordingGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon recordingGlyphIcon(RecordingGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);

} // namespace cf
