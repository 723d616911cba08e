#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace paperloom::pdf {

// A monochrome outline face with TrueType glyphs (such as Symbola), found
// through fontconfig, for the characters neither the standard PDF fonts nor
// the CJK face can show: emoji and other symbols. Colour faces are passed
// over, as a PDF font draws outlines only. Metrics are in 1/1000 em.
class FallbackFont final {
public:
    // The process-wide face, looked up once; nothing when none is installed.
    static const FallbackFont *instance();

    ~FallbackFont();
    FallbackFont(const FallbackFont &) = delete;
    FallbackFont &operator=(const FallbackFont &) = delete;

    std::optional<std::uint32_t> glyphOf(char32_t codePoint) const;
    int advanceOf(std::uint32_t glyph) const;

    // The TrueType program cut down to `glyphs`, each at its own glyph id
    // (so that CIDs equal glyph ids); nothing when the face cannot be subset.
    std::optional<QByteArray> subset(const std::vector<std::uint32_t> &glyphs) const;

    const QByteArray &postScriptName() const { return m_postScriptName; }
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int capHeight() const { return m_capHeight; }
    const std::array<int, 4> &boundingBox() const { return m_boundingBox; }

private:
    FallbackFont(hb_blob_t *blob, hb_face_t *face);
    static const FallbackFont *locate();

    hb_blob_t *m_blob;
    hb_face_t *m_face;
    hb_font_t *m_font;
    unsigned m_unitsPerEm;
    QByteArray m_postScriptName;
    int m_ascent = 800;
    int m_descent = -200;
    int m_capHeight = 700;
    std::array<int, 4> m_boundingBox{{-1000, -1000, 3000, 1500}};
};

} // namespace paperloom::pdf
