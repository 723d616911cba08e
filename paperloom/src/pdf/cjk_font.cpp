/*
 * Finds one CJK font through fontconfig, keeps it open for the rest of the process, and makes CFF
 * subsets of it for embedding. When the constructor opens the face, it reads each glyph's CID and
 * font DICT from the full CFF, and it caches glyph and advance lookups for BMP code points.
 * CjkSubsetJob sorts the glyphs and splits them into runs, each an hb-subset SubsetRun started in
 * the background. result() waits for the runs and joins their CFF programs with joinCffSubsets.
 * When the join fails, it makes one run over all glyphs.
 */
#include "pdf/cjk_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include "pdf/background_work.h"
#include "pdf/cff_table.h"
#include "pdf/font_tables.h"

namespace paperloom::pdf {

namespace {

constexpr char kFamily[] = "Noto Sans CJK SC";
constexpr hb_tag_t kCffTag = HB_TAG('C', 'F', 'F', ' ');

struct FontFile {
    QByteArray path;
    unsigned index = 0;
};

// Asks fontconfig for the regular upright face of kFamily and returns its file and collection
// index. It returns nothing when fontconfig cannot load or its match is another family.
std::optional<FontFile> findWithFontconfig()
{
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (!config)
        return std::nullopt;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(kFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    std::optional<FontFile> found;
    FcChar8 *family = nullptr;
    FcChar8 *file = nullptr;
    int index = 0;
    // fontconfig always answers its best match; only the family itself will do.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
        && std::strcmp(reinterpret_cast<const char *>(family), kFamily) == 0
        && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // A match without a collection index is taken as index 0.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        found = FontFile{QByteArray(reinterpret_cast<const char *>(file)), static_cast<unsigned>(index)};
    }
    if (match)
        FcPatternDestroy(match);
    FcConfigDestroy(config);
    return found;
}

// Returns the English name record as UTF-8, or empty when the face has none. Names longer than the
// 256-byte buffer come back cut.
QByteArray nameOf(hb_face_t *face, hb_ot_name_id_t id)
{
    char buffer[256];
    unsigned length = sizeof buffer;
    if (hb_ot_name_get_utf8(face, id, hb_language_from_string("en", -1), &length, buffer) == 0)
        return {};
    return QByteArray(buffer, static_cast<qsizetype>(std::strlen(buffer)));
}

// Accepts a face whose family is kFamily, or whose typographic family is kFamily with a family
// name that starts with it. The face must also have a CFF table and a nonzero units per em.
bool isWantedFace(hb_face_t *face)
{
    const QByteArray family = nameOf(face, HB_OT_NAME_ID_FONT_FAMILY);
    const QByteArray typographic = nameOf(face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    const bool familyMatches = family == kFamily || (typographic == kFamily && family.startsWith(kFamily));
    if (!familyMatches)
        return false;
    hb_blob_t *cff = hb_face_reference_table(face, kCffTag);
    const bool hasCff = hb_blob_get_length(cff) > 0;
    hb_blob_destroy(cff);
    return hasCff && hb_face_get_upem(face) > 0;
}

// The collection index fontconfig gives is checked against the face's own
// family name; when it points elsewhere, the collection is searched.
hb_face_t *openFace(hb_blob_t *blob, unsigned preferredIndex)
{
    hb_face_t *face = hb_face_create(blob, preferredIndex);
    if (isWantedFace(face))
        return face;
    hb_face_destroy(face);
    const unsigned count = hb_face_count(blob);
    for (unsigned index = 0; index < count; ++index) {
        if (index == preferredIndex)
            continue;
        face = hb_face_create(blob, index);
        if (isWantedFace(face))
            return face;
        hb_face_destroy(face);
    }
    return nullptr;
}

// Keeps only letters, digits, '-' and '_'. A face with no usable PostScript name gets a fixed
// fallback.
QByteArray asPdfName(const QByteArray &name)
{
    QByteArray clean;
    for (const char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            clean += c;
    }
    return clean.isEmpty() ? QByteArrayLiteral("NotoSansCJKsc-Regular") : clean;
}

} // namespace

const CjkFont *CjkFont::instance()
{
    // The local static runs locate() only once, even with concurrent first calls. A null result is
    // kept too, so a missing font is not searched for again.
    static const CjkFont *const font = locate();
    return font;
}

const CjkFont *CjkFont::locate()
{
    const std::optional<FontFile> file = findWithFontconfig();
    if (!file)
        return nullptr;
    // On success, the blob and face pass to the CjkFont, whose destructor releases them. If any
    // step here fails, they are released at once.
    hb_blob_t *blob = hb_blob_create_from_file_or_fail(file->path.constData());
    if (!blob)
        return nullptr;
    hb_face_t *face = openFace(blob, file->index);
    if (!face) {
        hb_blob_destroy(blob);
        return nullptr;
    }
    // Lives for the rest of the process, like fontconfig's own caches.
    return new CjkFont(blob, face);
}

// Takes ownership of blob and face. m_bmpGlyphs has one value-initialised slot per BMP code point,
// and a zero slot means not yet looked up.
CjkFont::CjkFont(hb_blob_t *blob, hb_face_t *face)
    : m_blob(blob)
    , m_face(face)
    , m_font(hb_font_create(face))
    , m_unitsPerEm(hb_face_get_upem(face))
    , m_postScriptName(asPdfName(nameOf(face, HB_OT_NAME_ID_POSTSCRIPT_NAME)))
    , m_bmpGlyphs(std::make_unique<std::atomic<std::uint32_t>[]>(0x10000))
{
    // Only the font program goes into the PDF (widths and the Unicode map
    // are written from the full font), and a face of just the tables the
    // subsetter needs for it halves the subsetting time.
    m_programFace = hb_face_builder_create();
    for (const hb_tag_t tag : {kCffTag, HB_TAG('h', 'e', 'a', 'd'), HB_TAG('m', 'a', 'x', 'p')}) {
        hb_blob_t *table = hb_face_reference_table(face, tag);
        hb_face_builder_add_table(m_programFace, tag, table);
        hb_blob_destroy(table);
    }
    // A scale equal to units per em makes hb report advances in font units.
    hb_font_set_scale(m_font, static_cast<int>(m_unitsPerEm), static_cast<int>(m_unitsPerEm));
    // A subset keeps the CIDs of the full program, so content streams can be
    // written while the subset is still being made.
    hb_blob_t *cff = hb_face_reference_table(face, kCffTag);
    unsigned cffLength = 0;
    const char *cffData = hb_blob_get_data(cff, &cffLength);
    // When the CFF cannot be read, both vectors stay empty, and cidOf and fontDictOf answer 0 for
    // every glyph.
    if (std::optional<CffCidTable> table = readCffCidTable(QByteArrayView(cffData, cffLength))) {
        m_cidOfGlyph = std::move(table->cidOfGlyph);
        m_fontDictOfGlyph = std::move(table->fontDictOfGlyph);
    }
    hb_blob_destroy(cff);
    hb_blob_t *os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
    m_ascent = toThousandths(readInt16(os2, 68, 880), m_unitsPerEm);
    m_descent = toThousandths(readInt16(os2, 70, -120), m_unitsPerEm);
    m_capHeight = toThousandths(readInt16(os2, 88, 733), m_unitsPerEm);
    hb_blob_destroy(os2);
    hb_blob_t *head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
    // Reads four consecutive 16-bit fields, passing each member's current value as the third
    // argument.
    for (unsigned i = 0; i < 4; ++i)
        m_boundingBox[i] = toThousandths(readInt16(head, 36 + 2 * i, m_boundingBox[i]), m_unitsPerEm);
    hb_blob_destroy(head);
}

CjkFont::~CjkFont()
{
    // The font is released before the faces, and the faces before the blob they were made from.
    hb_font_destroy(m_font);
    hb_face_destroy(m_programFace);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

std::optional<std::uint32_t> CjkFont::glyphOf(char32_t codePoint) const
{
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the missing glyph, so a code point that maps to it counts as absent.
    if (!hb_font_get_nominal_glyph(m_font, codePoint, &glyph) || glyph == 0)
        return std::nullopt;
    return glyph;
}

int CjkFont::advanceOf(std::uint32_t glyph) const
{
    return toThousandths(hb_font_get_glyph_h_advance(m_font, glyph), m_unitsPerEm);
}

namespace {

// A bmpGlyphs slot packs bit 31 once looked up, bit 30 when a glyph exists, the advance in bits
// 16..29 and the glyph in bits 0..15. Glyph 1234 with advance 1000 is 0xC0000000 | (1000 << 16) |
// 1234.
constexpr std::uint32_t kLookedUp = 1u << 31;
constexpr std::uint32_t kFound = 1u << 30;
constexpr int kAdvanceShift = 16;
constexpr std::uint32_t kAdvanceMask = 0x3FFF;

} // namespace

CjkFont::Glyph CjkFont::bmpGlyphOf(char16_t code) const
{
    std::atomic<std::uint32_t> &slot = m_bmpGlyphs[code];
    // Callers racing on one slot compute and store the same word, and each slot is read and
    // written as a whole.
    std::uint32_t packed = slot.load(std::memory_order_relaxed);
    if (packed == 0) {
        const std::optional<std::uint32_t> glyph = glyphOf(code);
        if (!glyph) {
            slot.store(kLookedUp, std::memory_order_relaxed);
            return {0, 0};
        }
        const int advance = advanceOf(*glyph);
        // Four bytes a character keep the table of all CJK in the cache.
        if (*glyph > 0xFFFF || advance < 0 || static_cast<std::uint32_t>(advance) > kAdvanceMask)
            return Glyph{*glyph, advance};
        packed = kLookedUp | kFound | (static_cast<std::uint32_t>(advance) << kAdvanceShift) | *glyph;
        slot.store(packed, std::memory_order_relaxed);
    }
    if (!(packed & kFound))
        return {0, 0};
    return Glyph{packed & 0xFFFF, static_cast<int>((packed >> kAdvanceShift) & kAdvanceMask)};
}

std::uint16_t CjkFont::cidOf(std::uint32_t glyph) const
{
    // Glyphs outside the table read from the full font answer CID 0.
    return glyph < m_cidOfGlyph.size() ? m_cidOfGlyph[glyph] : 0;
}

std::uint8_t CjkFont::fontDictOf(std::uint32_t glyph) const
{
    return glyph < m_fontDictOfGlyph.size() ? m_fontDictOfGlyph[glyph] : 0;
}

// One hb-subset run: the plan (for its glyph mapping) and the CFF it made.
class SubsetRun final {
public:
    // Each failed step returns early and leaves table() empty.
    SubsetRun(const CjkFont &font, const std::vector<std::uint32_t> &glyphs)
    {
        hb_subset_input_t *input = hb_subset_input_create_or_fail();
        if (!input)
            return;
        // Flattened charstrings subset in a fraction of the time of rebuilt
        // subroutines, for a slightly larger program.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_DESUBROUTINIZE);
        hb_set_t *glyphSet = hb_subset_input_glyph_set(input);
        for (const std::uint32_t glyph : glyphs)
            hb_set_add(glyphSet, glyph);
        // The subset is made from the font's reduced programFace, not from the full face, and the
        // glyph numbers in glyphs are full-font glyphs.
        m_plan = hb_subset_plan_create_or_fail(font.programFace(), input);
        hb_subset_input_destroy(input);
        if (!m_plan)
            return;
        m_face = hb_subset_plan_execute_or_fail(m_plan);
        if (!m_face)
            return;
        m_cff = hb_face_reference_table(m_face, kCffTag);
        unsigned length = 0;
        const char *data = hb_blob_get_data(m_cff, &length);
        // m_table views the bytes of m_cff, which is kept until the run is destroyed. Copies of
        // table() keep pointing into this blob.
        m_table = readCffCidTable(QByteArrayView(data, length));
    }

    ~SubsetRun()
    {
        hb_blob_destroy(m_cff);
        hb_face_destroy(m_face);
        hb_subset_plan_destroy(m_plan);
    }

    SubsetRun(const SubsetRun &) = delete;
    SubsetRun &operator=(const SubsetRun &) = delete;

    const std::optional<CffCidTable> &table() const { return m_table; }

    // The glyph of the subset for a glyph of the full font, or 0.
    std::uint32_t glyphOf(std::uint32_t glyph) const
    {
        const hb_codepoint_t found = hb_map_get(hb_subset_plan_old_to_new_glyph_mapping(m_plan), glyph);
        // A mapped glyph outside the parsed CharStrings also gives 0, so callers can index
        // cidOfGlyph and charStrings with any nonzero result.
        return found == HB_MAP_VALUE_INVALID || !m_table || found >= m_table->charStrings.count() ? 0 : found;
    }

private:
    hb_subset_plan_t *m_plan = nullptr;
    hb_face_t *m_face = nullptr;
    hb_blob_t *m_cff = nullptr;
    std::optional<CffCidTable> m_table;
};

namespace {

CjkFontSubset withCollection(CjkFontSubset subset, const CffCidTable &table)
{
    // An empty registry becomes Adobe and an empty ordering becomes Identity. The supplement is
    // copied as read.
    subset.registry = QByteArray::fromStdString(table.registry.empty() ? std::string("Adobe") : table.registry);
    subset.ordering = QByteArray::fromStdString(table.ordering.empty() ? std::string("Identity") : table.ordering);
    subset.supplement = table.supplement;
    return subset;
}

// Copies the run's CFF and maps each requested glyph to the CID of its subset glyph. Because
// glyphs has no duplicates, equal sizes mean every glyph was found.
std::optional<CjkFontSubset> fromOneRun(const SubsetRun &run, const std::vector<std::uint32_t> &glyphs)
{
    if (!run.table())
        return std::nullopt;
    CjkFontSubset out;
    out.cff = run.table()->data.toByteArray();
    for (const std::uint32_t glyph : glyphs) {
        if (const std::uint32_t newGlyph = run.glyphOf(glyph))
            out.cidOfGlyph.emplace(glyph, run.table()->cidOfGlyph[newGlyph]);
    }
    if (out.cidOfGlyph.size() != glyphs.size())
        return std::nullopt;
    return withCollection(std::move(out), *run.table());
}

} // namespace

std::size_t subsetRunCount(std::size_t glyphCount)
{
    // One run per 768 glyphs or part of 768, at least 1 and at most 4. 1000 glyphs give 2 runs;
    // 5000 give 4.
    constexpr std::size_t kGlyphsPerRun = 768;
    constexpr std::size_t kMaxRuns = 4;
    return std::clamp<std::size_t>((glyphCount + kGlyphsPerRun - 1) / kGlyphsPerRun, 1, kMaxRuns);
}

// hb-subset takes time in proportion to the glyphs, so a large set is cut
// into runs on threads of their own and the programs are joined. Each run
// also takes one glyph of every font DICT the whole set uses, so that all
// runs have the same font DICTs to join on.
CjkSubsetJob::CjkSubsetJob(const CjkFont &font, const std::vector<std::uint32_t> &glyphs, std::size_t runCount)
    : m_font(font)
    , m_glyphs(glyphs)
{
    // Sorting and removing duplicates lets runGlyphs cut contiguous slices. It also lets joined()
    // find a glyph's run from its index alone.
    std::sort(m_glyphs.begin(), m_glyphs.end());
    m_glyphs.erase(std::unique(m_glyphs.begin(), m_glyphs.end()), m_glyphs.end());
    // runCount is kept between 1 and the number of glyphs, so every run has glyphs of its own. An
    // empty set still gets one run.
    m_runCount = std::clamp<std::size_t>(runCount, 1, std::max<std::size_t>(m_glyphs.size(), 1));
    if (m_runCount > 1) {
        // Keeps the lowest glyph of each font DICT, since glyphs are sorted and emplace ignores
        // later keys.
        std::map<std::uint8_t, std::uint32_t> glyphOfFontDict;
        for (const std::uint32_t glyph : m_glyphs)
            glyphOfFontDict.emplace(font.fontDictOf(glyph), glyph);
        for (const auto &[fontDict, glyph] : glyphOfFontDict)
            m_glyphOfEachFontDict.push_back(glyph);
    }
    m_runs.resize(m_runCount);
    for (std::size_t run = 0; run < m_runCount; ++run) {
        // Each run fills its own slot; wait() orders the writes before any read.
        m_done.push_back(startInBackground([this, run, part = runGlyphs(run)] {
            m_runs[run] = std::make_unique<SubsetRun>(m_font, part);
        }));
    }
}

CjkSubsetJob::~CjkSubsetJob()
{
    // Waiting here means no background task still writes m_runs or reads m_font once the job is
    // gone.
    wait();
}

void CjkSubsetJob::wait()
{
    for (std::future<void> &done : m_done) {
        // result() clears m_done after taking the futures, and valid() skips any future without
        // shared state.
        if (done.valid())
            done.wait();
    }
}

std::vector<std::uint32_t> CjkSubsetJob::runGlyphs(std::size_t run) const
{
    // With 10 glyphs and 3 runs the slices are [0,3), [3,6) and [6,10). The added font DICT glyphs
    // may repeat slice glyphs; the subsetter's set keeps one of each.
    const auto begin = m_glyphs.begin() + static_cast<std::ptrdiff_t>(run * m_glyphs.size() / m_runCount);
    const auto end = m_glyphs.begin() + static_cast<std::ptrdiff_t>((run + 1) * m_glyphs.size() / m_runCount);
    std::vector<std::uint32_t> part(begin, end);
    part.insert(part.end(), m_glyphOfEachFontDict.begin(), m_glyphOfEachFontDict.end());
    return part;
}

std::optional<CjkFontSubset> CjkSubsetJob::result()
{
    // get() rethrows any exception a run raised. The fallback single run is made on the calling
    // thread.
    for (std::future<void> &done : m_done)
        done.get();
    m_done.clear();
    if (m_runCount == 1)
        return fromOneRun(*m_runs.front(), m_glyphs);
    if (std::optional<CjkFontSubset> subset = joined())
        return subset;
    return fromOneRun(SubsetRun(m_font, m_glyphs), m_glyphs);
}

std::optional<CjkFontSubset> CjkSubsetJob::joined() const
{
    // The copied tables still view each run's CFF blob, so m_runs must outlive the join.
    std::vector<CffCidTable> tables;
    for (const auto &run : m_runs) {
        if (!run->table())
            return std::nullopt;
        tables.push_back(*run->table());
    }
    CjkFontSubset out;
    std::vector<CffPartGlyph> joinedGlyphs;
    joinedGlyphs.reserve(m_glyphs.size());
    std::size_t run = 0;
    for (std::size_t i = 0; i < m_glyphs.size(); ++i) {
        // Uses the same split as runGlyphs: run moves on while its slice ends at or before index
        // i.
        while ((run + 1) * m_glyphs.size() / m_runCount <= i)
            ++run;
        const std::uint32_t newGlyph = m_runs[run]->glyphOf(m_glyphs[i]);
        if (newGlyph == 0)
            return std::nullopt;
        joinedGlyphs.push_back({run, newGlyph});
        // The CID recorded is the one in the run's charset, the same one joinCffSubsets writes for
        // that glyph.
        out.cidOfGlyph.emplace(m_glyphs[i], tables[run].cidOfGlyph[newGlyph]);
    }
    std::optional<QByteArray> cff = joinCffSubsets(tables, joinedGlyphs);
    if (!cff)
        return std::nullopt;
    out.cff = std::move(*cff);
    return withCollection(std::move(out), tables.front());
}

std::optional<CjkFontSubset> subsetCjkFont(const CjkFont &font, const std::vector<std::uint32_t> &glyphs, std::size_t runCount)
{
    // The job's destructor then finds no futures left to wait on.
    return CjkSubsetJob(font, glyphs, runCount).result();
}

} // namespace paperloom::pdf
