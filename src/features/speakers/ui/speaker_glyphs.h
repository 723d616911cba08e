#pragma once

#include <QColor>
#include <QIcon>

namespace cf {

// The speaker rows' line glyphs that the shared icon set lacks.
enum class SpeakerGlyph { check, close };

QIcon speakerGlyphIcon(SpeakerGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);

} // namespace cf
