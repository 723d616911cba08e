/*
 * Checks the CJK CFF subsetter and the CFF CID table reader. For glyphs drawn from more than one
 * font DICT, subsetting in several runs and joining them must give the same glyphs, CIDs and
 * private dicts as a one-run subset, and the same bytes on every call. FreeType must also load
 * every glyph of the joined program exactly as it loads the single-run one. The reader must refuse
 * empty, damaged or cut data. Tests that need the installed font are skipped, or end early, when
 * CjkFont::instance() returns null.
 */
#include <gmock/gmock.h>

#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pdf/cff_table.h"
#include "pdf/cjk_font.h"

namespace paperloom::pdf {
namespace {

// Enough ideographs to be shared out to several subset runs, from more than
// one font DICT of the program.
std::vector<std::uint32_t> manyGlyphs(const CjkFont &font)
{
    // Takes every ninth code point from U+4E00 up to, but not including, U+9FA5, which is 2323
    // samples. Five full-width punctuation marks are added after them, and any character the font
    // lacks is skipped.
    std::vector<std::uint32_t> glyphs;
    for (char32_t c = 0x4E00; c < 0x9FA5; c += 9) {
        if (const std::optional<std::uint32_t> glyph = font.glyphOf(c))
            glyphs.push_back(*glyph);
    }
    for (const char32_t c : {U'，', U'。', U'：', U'（', U'Ａ'}) {
        if (const std::optional<std::uint32_t> glyph = font.glyphOf(c))
            glyphs.push_back(*glyph);
    }
    return glyphs;
}

class CjkSubsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_font = CjkFont::instance();
        if (!m_font)
            GTEST_SKIP() << "Noto Sans CJK SC is not installed";
        m_glyphs = manyGlyphs(*m_font);
        // Without more than one run, the joining tests would only compare a single run with
        // itself.
        ASSERT_GT(subsetRunCount(m_glyphs.size()), 1u);
    }

    const CjkFont *m_font = nullptr;
    std::vector<std::uint32_t> m_glyphs;
};

TEST_F(CjkSubsetTest, RunsJoinToTheProgramOfASingleRun)
{
    // The third argument is the number of runs, so one run is compared against three joined ones.
    const std::optional<CjkFontSubset> single = subsetCjkFont(*m_font, m_glyphs, 1);
    const std::optional<CjkFontSubset> joined = subsetCjkFont(*m_font, m_glyphs, 3);
    ASSERT_TRUE(single && joined);
    EXPECT_EQ(joined->cidOfGlyph, single->cidOfGlyph);
    EXPECT_EQ(joined->registry, single->registry);
    EXPECT_EQ(joined->ordering, single->ordering);
    for (const std::uint32_t glyph : m_glyphs)
        EXPECT_EQ(joined->cidOfGlyph.at(glyph), m_font->cidOf(glyph));

    const std::optional<CffCidTable> a = readCffCidTable(single->cff);
    const std::optional<CffCidTable> b = readCffCidTable(joined->cff);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->charStrings.count(), a->charStrings.count());
    ASSERT_EQ(b->fontDictOfGlyph.size(), a->fontDictOfGlyph.size());
    std::set<std::uint8_t> fontDicts;
    for (std::size_t glyph = 0; glyph < a->charStrings.count(); ++glyph) {
        SCOPED_TRACE(glyph);
        EXPECT_EQ(b->charString(glyph), a->charString(glyph));
        EXPECT_EQ(b->cidOfGlyph[glyph], a->cidOfGlyph[glyph]);
        // Font DICT indexes may differ between the two programs, so each side looks up its own
        // index and the private dicts are compared by content.
        EXPECT_EQ(b->fontDicts[b->fontDictOfGlyph[glyph]].privateDict, a->fontDicts[a->fontDictOfGlyph[glyph]].privateDict);
        fontDicts.insert(a->fontDictOfGlyph[glyph]);
    }
    // The glyphs must span at least two font DICTs, or the private-dict comparison would test only
    // one.
    EXPECT_GT(fontDicts.size(), 1u);
    // A second subset with the same input must match byte for byte, so the output is
    // deterministic.
    EXPECT_EQ(subsetCjkFont(*m_font, m_glyphs, 3)->cff, joined->cff);
}

// FreeType, which renders the PDF in poppler, reads every glyph of the
// joined program as it reads those of a single run.
TEST_F(CjkSubsetTest, FreeTypeReadsTheJoinedProgram)
{
    const std::optional<CjkFontSubset> single = subsetCjkFont(*m_font, m_glyphs, 1);
    // Uses the run count subsetRunCount picks, rather than the fixed 3 of the test above.
    const std::optional<CjkFontSubset> joined = subsetCjkFont(*m_font, m_glyphs, subsetRunCount(m_glyphs.size()));
    ASSERT_TRUE(single && joined);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face singleFace = nullptr;
    FT_Face joinedFace = nullptr;
    // FreeType reads the memory face from the given buffer, so single and joined must outlive both
    // faces; they are released only after FT_Done_Face below.
    const auto open = [library](const QByteArray &cff, FT_Face &face) {
        return FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(cff.constData()), cff.size(), 0, &face);
    };
    ASSERT_EQ(open(single->cff, singleFace), 0);
    ASSERT_EQ(open(joined->cff, joinedFace), 0);
    ASSERT_EQ(joinedFace->num_glyphs, singleFace->num_glyphs);
    // FreeType addresses the glyphs of a bare CID-keyed program by CID.
    const std::optional<CffCidTable> table = readCffCidTable(single->cff);
    ASSERT_TRUE(table);
    // The loop goes over CIDs, not glyph indexes, because FreeType addresses a bare CID-keyed
    // program by CID.
    for (const std::uint16_t cid : table->cidOfGlyph) {
        SCOPED_TRACE(cid);
        ASSERT_EQ(FT_Load_Glyph(singleFace, cid, FT_LOAD_NO_SCALE), 0);
        ASSERT_EQ(FT_Load_Glyph(joinedFace, cid, FT_LOAD_NO_SCALE), 0);
        EXPECT_EQ(joinedFace->glyph->outline.n_points, singleFace->glyph->outline.n_points);
        // Every CID except 0 must have outline points.
        EXPECT_TRUE(cid == 0 || joinedFace->glyph->outline.n_points > 0);
        EXPECT_EQ(joinedFace->glyph->metrics.horiAdvance, singleFace->glyph->metrics.horiAdvance);
    }
    // Faces are released before the library that created them.
    FT_Done_Face(joinedFace);
    FT_Done_Face(singleFace);
    FT_Done_FreeType(library);
}

TEST(CffCidTableTest, DamagedDataIsRefused)
{
    // Empty input is refused, and so is a short byte string.
    EXPECT_FALSE(readCffCidTable(QByteArrayView()));
    EXPECT_FALSE(readCffCidTable(QByteArrayView("\1\0\4\4\0\1\1\1", 8)));
    const CjkFont *font = CjkFont::instance();
    // Without the font the test ends here, after the two checks that need no font.
    if (!font)
        return;
    const std::optional<std::uint32_t> glyph = font->glyphOf(U'会');
    ASSERT_TRUE(glyph);
    const std::optional<CjkFontSubset> subset = subsetCjkFont(*font, {*glyph}, 1);
    ASSERT_TRUE(subset);
    ASSERT_TRUE(readCffCidTable(subset->cff));
    // Cuts at 4 bytes, 40 bytes, half the data and all but one byte; each prefix must be refused.
    for (const qsizetype cut : {qsizetype(4), qsizetype(40), subset->cff.size() / 2, subset->cff.size() - 1})
        EXPECT_FALSE(readCffCidTable(QByteArrayView(subset->cff).first(cut))) << cut;
}

} // namespace
} // namespace paperloom::pdf
