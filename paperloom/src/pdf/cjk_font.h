#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace paperloom::pdf {

// Noto Sans CJK SC, found through fontconfig, for the characters the
// standard PDF fonts cannot show. Metrics are in 1/1000 em.
class CjkFont final {
public:
    // The process-wide font, looked up once; nothing when it is not
    // installed or is no CFF-flavoured OpenType face.
    static const CjkFont *instance();

    ~CjkFont();
    CjkFont(const CjkFont &) = delete;
    CjkFont &operator=(const CjkFont &) = delete;

    std::optional<std::uint32_t> glyphOf(char32_t codePoint) const;
    int advanceOf(std::uint32_t glyph) const;

    struct Glyph {
        std::uint32_t glyph;
        int advance;
    };
    // glyphOf and advanceOf for a BMP character, remembered for the process:
    // the font's own lookups were a large part of writing a Chinese note.
    // Glyph 0 when the font has none (a plain value, as this is called for
    // every character several times). Safe to call from several threads.
    Glyph bmpGlyphOf(char16_t code) const;
    // The CID the font program gives the glyph (a subset keeps it), or 0
    // when the program does not say.
    std::uint16_t cidOf(std::uint32_t glyph) const;
    // The font DICT of the glyph in the CID-keyed program.
    std::uint8_t fontDictOf(std::uint32_t glyph) const;

    hb_face_t *face() const { return m_face; }
    hb_face_t *programFace() const { return m_programFace; }
    const QByteArray &postScriptName() const { return m_postScriptName; }
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int capHeight() const { return m_capHeight; }
    const std::array<int, 4> &boundingBox() const { return m_boundingBox; }

private:
    CjkFont(hb_blob_t *blob, hb_face_t *face);
    static const CjkFont *locate();

    hb_blob_t *m_blob;
    hb_face_t *m_face;
    hb_face_t *m_programFace = nullptr;
    hb_font_t *m_font;
    unsigned m_unitsPerEm;
    QByteArray m_postScriptName;
    int m_ascent = 880;
    int m_descent = -120;
    int m_capHeight = 733;
    std::array<int, 4> m_boundingBox{{-1000, -1000, 3000, 1500}};
    std::vector<std::uint16_t> m_cidOfGlyph;
    std::vector<std::uint8_t> m_fontDictOfGlyph;
    // Per BMP character: 0 not looked up yet, else kLookedUp, kFound, the
    // advance and the glyph packed.
    std::unique_ptr<std::atomic<std::uint32_t>[]> m_bmpGlyphs;
};

// The font program cut down to the glyphs a document draws.
struct CjkFontSubset {
    QByteArray cff;
    std::unordered_map<std::uint32_t, std::uint16_t> cidOfGlyph; // by glyph of the full font
    QByteArray registry;
    QByteArray ordering;
    int supplement = 0;
};

// How many hb-subset runs a set of glyphs is shared out to; the result
// depends on the count only, so the same document gives the same bytes on
// any machine.
std::size_t subsetRunCount(std::size_t glyphCount);

class SubsetRun;

// A subset in the making: the hb-subset runs start on background threads
// when it is made, and result() waits for them and joins their programs.
class CjkSubsetJob final {
public:
    CjkSubsetJob(const CjkFont &font, const std::vector<std::uint32_t> &glyphs, std::size_t runCount);
    ~CjkSubsetJob();
    CjkSubsetJob(const CjkSubsetJob &) = delete;
    CjkSubsetJob &operator=(const CjkSubsetJob &) = delete;

    // Once only.
    std::optional<CjkFontSubset> result();

private:
    std::vector<std::uint32_t> runGlyphs(std::size_t run) const;
    void wait();
    std::optional<CjkFontSubset> joined() const;

    const CjkFont &m_font;
    std::vector<std::uint32_t> m_glyphs; // sorted, unique
    std::size_t m_runCount;
    std::vector<std::uint32_t> m_glyphOfEachFontDict;
    std::vector<std::unique_ptr<SubsetRun>> m_runs;
    std::vector<std::future<void>> m_done;
};

std::optional<CjkFontSubset> subsetCjkFont(const CjkFont &font, const std::vector<std::uint32_t> &glyphs, std::size_t runCount);

} // namespace paperloom::pdf
