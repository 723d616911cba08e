/*
 * Finds a monochrome face with TrueType outlines that can draw emoji and other symbols, then
 * serves its glyph ids, advances in 1/1000 em and cut-down programs for embedding. candidateFaces
 * asks fontconfig for outline, non-colour faces that have the probe character and ranks them by
 * symbol coverage. findFallbackFace then opens them with HarfBuzz in that order until isUsableFace
 * accepts one. instance caches the outcome, a null one included, so the search runs at most once.
 * The constructor reads the metrics from the hhea, OS/2 and head tables and keeps the header
 * defaults wherever a table is too short.
 */
#include "pdf/fallback_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include "pdf/font_tables.h"

namespace paperloom::pdf {

namespace {

// The character a fallback face must have: the faces that draw emoji draw
// the other symbols too.
constexpr char32_t kProbe = 0x1F600;

// A table the face lacks comes back as an empty blob, so a length of zero counts as absent; the
// reference is released either way.
bool hasTable(hb_face_t *face, hb_tag_t tag)
{
    hb_blob_t *table = hb_face_reference_table(face, tag);
    const bool present = hb_blob_get_length(table) > 0;
    hb_blob_destroy(table);
    return present;
}

// Outlines a PDF TrueType font can carry, and no colour glyphs in their place.
bool isUsableFace(hb_face_t *face)
{
    // A zero units-per-em would divide by zero in toThousandths. glyf and loca are what a
    // FontFile2 TrueType program is made of, so faces with CFF outlines are turned away here too.
    if (hb_face_get_upem(face) == 0 || !hasTable(face, HB_TAG('g', 'l', 'y', 'f'))
        || !hasTable(face, HB_TAG('l', 'o', 'c', 'a')))
        return false;
    // Any colour-glyph table rules the face out, even when it has outlines as well.
    for (const hb_tag_t colour : {HB_TAG('C', 'B', 'D', 'T'), HB_TAG('s', 'b', 'i', 'x'), HB_TAG('C', 'O', 'L', 'R'),
                                  HB_TAG('S', 'V', 'G', ' ')}) {
        if (hasTable(face, colour))
            return false;
    }
    hb_codepoint_t glyph = 0;
    hb_font_t *font = hb_font_create(face);
    // Glyph 0 is .notdef, so a probe that maps to it counts as not covered.
    const bool covers = hb_font_get_nominal_glyph(font, kProbe, &glyph) && glyph != 0;
    hb_font_destroy(font);
    return covers;
}

// Hands an opened blob and its face over together; whoever receives them must destroy both.
struct OpenedFace {
    hb_blob_t *blob = nullptr;
    hb_face_t *face = nullptr;
};

// The blocks a note's emoji and symbols come from. A face with only a few
// emoji (DejaVu Sans) may come first in fontconfig's order; the face that
// covers most of these is taken instead, so that a thumbs-up or a check mark
// is not written as "?" while another installed face could draw it.
constexpr std::pair<char32_t, char32_t> kSymbolBlocks[] = {
    {0x2190, 0x21FF},   // arrows
    {0x2300, 0x23FF},   // technical symbols
    {0x25A0, 0x27BF},   // shapes, miscellaneous symbols, dingbats
    {0x2B00, 0x2BFF},   // more arrows and stars
    {0x1F300, 0x1F6FF}, // pictographs, emoticons, transport
    {0x1F900, 0x1F9FF}, // supplemental pictographs
};

// Counts each code point of the blocks one at a time: 2448 in all, so a face scores from 0 up to
// 2448.
int symbolCoverage(const FcCharSet *charset)
{
    int covered = 0;
    for (const auto &[first, last] : kSymbolBlocks) {
        for (char32_t c = first; c <= last; ++c)
            covered += FcCharSetHasChar(charset, c) ? 1 : 0;
    }
    return covered;
}

// A font file, the face index inside it (a collection file holds several faces) and the face's
// symbolCoverage score.
struct Candidate {
    QByteArray file;
    int index = 0;
    int coverage = 0;
};

// The monochrome faces that have the probe, the widest symbol coverage
// first; fontconfig's order among equals.
std::vector<Candidate> candidateFaces(FcConfig *config)
{
    FcPattern *pattern = FcPatternCreate();
    FcCharSet *wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, kProbe);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_COLOR, FcFalse);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // With trim off, FcFontSort returns the installed fonts ranked against the pattern rather than
    // only those that match it. That is why the loop below checks colour and the probe again for
    // each one.
    FcFontSet *fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    std::vector<Candidate> candidates;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern *candidate = fonts->fonts[i];
        FcBool colour = FcFalse;
        FcCharSet *charset = nullptr;
        FcChar8 *file = nullptr;
        int index = 0;
        if (FcPatternGetBool(candidate, FC_COLOR, 0, &colour) == FcResultMatch && colour)
            continue;
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, kProbe))
            continue;
        if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // A face with no index is taken as the first face of its file.
        if (FcPatternGetInteger(candidate, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        // The QByteArray copies the path, so the fontconfig set can be destroyed below.
        candidates.push_back({QByteArray(reinterpret_cast<const char *>(file)), index, symbolCoverage(charset)});
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    // stable_sort keeps fontconfig's ranking among equal scores: coverages 300, 2000, 300 become
    // 2000, 300, 300, with the two 300s in their first order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.coverage > b.coverage; });
    return candidates;
}

std::optional<OpenedFace> findFallbackFace()
{
    // The configuration is built here and destroyed as soon as the candidate list has been copied
    // out of it.
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (!config)
        return std::nullopt;
    const std::vector<Candidate> candidates = candidateFaces(config);
    FcConfigDestroy(config);
    // The first candidate that opens and passes isUsableFace is returned with its blob and face
    // still alive; each rejected one is freed, and a file that cannot be read is skipped.
    for (const Candidate &candidate : candidates) {
        hb_blob_t *blob = hb_blob_create_from_file_or_fail(candidate.file.constData());
        if (!blob)
            continue;
        hb_face_t *face = hb_face_create(blob, static_cast<unsigned>(candidate.index));
        if (isUsableFace(face))
            return OpenedFace{blob, face};
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    return std::nullopt;
}

// Keeps only ASCII letters, digits, '-' and '_' so that the name can go into a PDF name object:
// "My Font-Regular" becomes "MyFont-Regular". A missing or fully stripped name becomes "Fallback".
QByteArray postScriptNameOf(hb_face_t *face)
{
    char buffer[256];
    unsigned length = sizeof buffer;
    QByteArray clean;
    if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, hb_language_from_string("en", -1), &length, buffer) > 0) {
        for (const char c : std::string_view(buffer, std::strlen(buffer))) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
                clean += c;
        }
    }
    return clean.isEmpty() ? QByteArrayLiteral("Fallback") : clean;
}

} // namespace

const FallbackFont *FallbackFont::instance()
{
    // The static is initialised once, with thread-safe initialisation, and a null result is kept
    // like any other, so a missing face is not searched for again.
    static const FallbackFont *const font = locate();
    return font;
}

const FallbackFont *FallbackFont::locate()
{
    const std::optional<OpenedFace> opened = findFallbackFace();
    if (!opened)
        return nullptr;
    // Lives for the rest of the process, like fontconfig's own caches.
    return new FallbackFont(opened->blob, opened->face);
}

FallbackFont::FallbackFont(hb_blob_t *blob, hb_face_t *face)
    : m_blob(blob)
    , m_face(face)
    , m_font(hb_font_create(face))
    , m_unitsPerEm(hb_face_get_upem(face))
    , m_postScriptName(postScriptNameOf(face))
{
    // Setting the scale to units-per-em makes HarfBuzz advances come out in font units, which
    // toThousandths converts: an advance of 1229 at 2048 units per em gives 600.
    hb_font_set_scale(m_font, static_cast<int>(m_unitsPerEm), static_cast<int>(m_unitsPerEm));
    hb_blob_t *hhea = hb_face_reference_table(face, HB_TAG('h', 'h', 'e', 'a'));
    // The hhea ascender sits at offset 4 and the descender at 6. Each fallback is passed through
    // toThousandths as well, as if it were in font units.
    m_ascent = toThousandths(readInt16(hhea, 4, 800), m_unitsPerEm);
    m_descent = toThousandths(readInt16(hhea, 6, -200), m_unitsPerEm);
    hb_blob_destroy(hhea);
    hb_blob_t *os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
    // sCapHeight is at offset 88 of OS/2; an older, shorter OS/2 table returns the fallback.
    m_capHeight = toThousandths(readInt16(os2, 88, 700), m_unitsPerEm);
    hb_blob_destroy(os2);
    hb_blob_t *head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
    // xMin, yMin, xMax and yMax of head sit at offsets 36 to 42. Each one falls back to the
    // current default element.
    for (unsigned i = 0; i < 4; ++i)
        m_boundingBox[i] = toThousandths(readInt16(head, 36 + 2 * i, m_boundingBox[i]), m_unitsPerEm);
    hb_blob_destroy(head);
}

FallbackFont::~FallbackFont()
{
    // The font is released before the face and the face before the blob it reads from.
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

std::optional<std::uint32_t> FallbackFont::glyphOf(char32_t codePoint) const
{
    hb_codepoint_t glyph = 0;
    // Ids above 0xFFFF are refused because the PDF side writes each CID as four hex digits.
    if (!hb_font_get_nominal_glyph(m_font, codePoint, &glyph) || glyph == 0 || glyph > 0xFFFF)
        return std::nullopt;
    return glyph;
}

int FallbackFont::advanceOf(std::uint32_t glyph) const
{
    return toThousandths(hb_font_get_glyph_h_advance(m_font, glyph), m_unitsPerEm);
}

// Glyph 0 is always kept, since a TrueType program needs .notdef. RETAIN_GIDS leaves every glyph
// at its old id, so the PDF can use Identity CID-to-GID mapping. NO_HINTING drops hinting
// instructions to make the program smaller.
std::optional<QByteArray> FallbackFont::subset(const std::vector<std::uint32_t> &glyphs) const
{
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input)
        return std::nullopt;
    hb_set_t *glyphSet = hb_subset_input_glyph_set(input);
    hb_set_add(glyphSet, 0);
    for (const std::uint32_t glyph : glyphs)
        hb_set_add(glyphSet, glyph);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_face_t *cut = hb_subset_or_fail(m_face, input);
    hb_subset_input_destroy(input);
    if (!cut)
        return std::nullopt;
    // The bytes are copied into the QByteArray before the subset face and its blob are released. A
    // subset with no data gives nothing, just as a failed subset does.
    hb_blob_t *blob = hb_face_reference_blob(cut);
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    std::optional<QByteArray> program;
    if (data && length > 0)
        program = QByteArray(data, static_cast<qsizetype>(length));
    hb_blob_destroy(blob);
    hb_face_destroy(cut);
    return program;
}

} // namespace paperloom::pdf
