/*
 * Turns a parsed document into PDF bytes: each paragraph is wrapped into lines of styled segments,
 * the lines are placed on pages, each page becomes a text content stream, and the streams are
 * framed with catalog, page, font and info objects and a cross-reference table. Characters outside
 * WinAnsi are drawn from an embedded CJK CID font (/F6) or a TrueType fallback face (/F7). Their
 * glyphs are collected from the runs before layout, so that the CJK subset can be built on
 * background threads while the pages are laid out. Measuring, wrapping and writing all go through
 * cjkGlyphAt, so they agree on which font draws each character.
 */
#include "pdf/pdf_builder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include <QDateTime>

#include "pdf/cjk_font.h"
#include "pdf/line_breaking.h"
#include "pdf/pdf_text.h"
#include "warning_sink.h"

namespace paperloom::pdf {

namespace {

// Resource numbers of the two embedded fonts, which pageBody lists as /F6 and /F7.
constexpr int kFontCjk = 6;
constexpr int kFontFallback = 7;
// Baselines are 1.4 times the font size apart, and each paragraph adds a further 0.4 times its
// size below it.
constexpr double kLineAdvance = 1.4;
constexpr double kParagraphGap = 0.4;
// How far below its baseline a line still draws, as a share of its size:
// Helvetica descends 0.207 em, the CJK face's em box 0.12 em.
constexpr double kLineDescent = 0.25;
// The CMap format allows at most 100 entries in one beginbfchar block.
constexpr int kBfCharsPerBlock = 100;
// The outline width that emboldens a glyph, as a share of its size.
constexpr double kFakeBoldStroke = 0.03;

// factor scales the base font size, heading forces bold, mono picks the Courier slot, and color is
// a hex string, or empty for black.
struct StyleLook {
    double factor;
    bool heading;
    bool italic;
    bool mono;
    const char *color;
};

StyleLook lookOf(DocxParagraphStyle style)
{
    switch (style) {
    case DocxParagraphStyle::heading1: return {2.0, true, false, false, ""};
    case DocxParagraphStyle::heading2: return {1.5, true, false, false, ""};
    case DocxParagraphStyle::heading3: return {1.25, true, false, false, ""};
    case DocxParagraphStyle::heading4: return {1.1, true, false, false, ""};
    case DocxParagraphStyle::subtitle: return {1.2, false, true, false, ""};
    case DocxParagraphStyle::quote: return {1.0, false, true, false, ""};
    case DocxParagraphStyle::caption: return {0.85, false, false, false, ""};
    case DocxParagraphStyle::codeBlock: return {0.85, false, false, true, ""};
    case DocxParagraphStyle::footnote: return {0.75, false, false, false, "666666"};
    default: return {1.0, false, false, false, ""};
    }
}

// Monospace wins over bold and italic. A heading is bold even when its run is not, and a bold run
// in a quote becomes bold italic.
int fontOfRun(DocxParagraphStyle style, bool runBold)
{
    const StyleLook look = lookOf(style);
    if (look.mono)
        return kFontMono;
    const bool bold = runBold || look.heading;
    if (bold && look.italic)
        return kFontBoldItalic;
    if (bold)
        return kFontBold;
    return look.italic ? kFontItalic : kFontRegular;
}

bool isBoldFont(int font)
{
    return font == kFontBold || font == kFontBoldItalic;
}

QByteArray integer(qsizetype value)
{
    return QByteArray::number(value);
}

// 24 chars hold any long long, which needs at most 20 characters with its sign.
void appendInteger(QByteArray &out, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// Writes the low 16 bits as four uppercase hex digits, so 0x4E2D becomes "4E2D"; higher bits are
// dropped. It is a template so that it can fill both std::string and QByteArray.
template <typename Bytes>
void appendHex4(Bytes &out, unsigned value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char digits[4] = {kDigits[(value >> 12) & 0xF], kDigits[(value >> 8) & 0xF], kDigits[(value >> 4) & 0xF],
                            kDigits[value & 0xF]};
    out.append(digits, 4);
}

QByteArray colorOperator(const QString &color)
{
    // Every result ends in " rg\n". flushCids relies on this when it turns the fill colour into a
    // stroke colour.
    if (color.isEmpty())
        return QByteArrayLiteral("0 0 0 rg\n");
    const std::array<double, 3> rgb = hexToRgb(color);
    return formatReal(rgb[0]) + ' ' + formatReal(rgb[1]) + ' ' + formatReal(rgb[2]) + " rg\n";
}

// A stable subset tag, so the same document gives the same bytes.
QByteArray subsetTag(const std::vector<std::uint32_t> &glyphs)
{
    // Folds each glyph id, and its upper half a second time, into a 32-bit multiplicative hash.
    // The same sorted glyph list therefore always gives the same tag.
    std::uint32_t hash = 2166136261u;
    for (const std::uint32_t glyph : glyphs) {
        hash = (hash ^ glyph) * 16777619u;
        hash = (hash ^ (glyph >> 16)) * 16777619u;
    }
    QByteArray tag;
    // A PDF subset tag is six uppercase letters, so each step takes one base-26 digit of the hash
    // and then stirs the rest.
    for (int i = 0; i < 6; ++i) {
        tag += static_cast<char>('A' + hash % 26);
        hash /= 26;
        hash ^= hash << 7;
    }
    return tag;
}

// The glyph of the CJK font for the character at `at` when the standard
// fonts cannot show it; units tells how many code units the character spans.
std::optional<std::uint32_t> lookupCjkGlyph(const CjkFont *font, QStringView text, qsizetype at, qsizetype &units)
{
    // units stays 1 unless a glyph is found for a supplementary character. A lone high or low
    // surrogate finds nothing.
    units = 1;
    const char16_t code = text.at(at).unicode();
    if (!font || !needsOtherFont(code))
        return std::nullopt;
    char32_t codePoint = code;
    if (QChar::isHighSurrogate(code)) {
        if (at + 1 >= text.size() || !QChar::isLowSurrogate(text.at(at + 1).unicode()))
            return std::nullopt;
        codePoint = QChar::surrogateToUcs4(code, text.at(at + 1).unicode());
    } else if (QChar::isLowSurrogate(code)) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> glyph = font->glyphOf(codePoint);
    if (glyph)
        units = codePoint > 0xFFFF ? 2 : 1;
    return glyph;
}

// The scripts that put no space between words (Han, kana, Hangul, Bopomofo
// and Yi), their punctuation and the full-width forms.
bool isCjk(char32_t c)
{
    // The ranges cover Hangul Jamo, CJK radicals through Yi, Hangul syllables, compatibility
    // ideographs, vertical forms, full-width forms and the supplementary ideograph planes; '，'
    // (U+FF0C), for example, falls in FF00–FFEF.
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xA960 && c <= 0xA97F)
        || (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

char32_t firstCodePoint(QStringView text)
{
    // The caller must pass non-empty text. A lone surrogate comes back as its own code unit.
    if (text.size() >= 2 && QChar::isHighSurrogate(text.at(0).unicode()) && QChar::isLowSurrogate(text.at(1).unicode()))
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

char32_t lastCodePoint(QStringView text)
{
    const qsizetype n = text.size();
    if (n >= 2 && QChar::isLowSurrogate(text.at(n - 1).unicode()) && QChar::isHighSurrogate(text.at(n - 2).unicode()))
        return QChar::surrogateToUcs4(text.at(n - 2), text.at(n - 1));
    return text.at(n - 1).unicode();
}

// Two runs whose texts touch ("**结论**：…") are drawn touching where the
// join is Chinese, Japanese or Korean text: a space there reads as a gap
// in the middle of a word. Latin runs get their one space.
bool joinsWithoutSpace(QStringView before, QStringView after)
{
    // An empty side, or a space already at the join, leaves the usual spacing alone. "结论" followed
    // by "：…" gives true, because 论 is CJK, so the two runs are drawn touching.
    if (before.isEmpty() || after.isEmpty() || before.back() == u' ' || after.front() == u' ')
        return false;
    return isCjk(lastCodePoint(before)) || isCjk(firstCodePoint(after));
}

} // namespace

// The providers are stored rather than called, so no font is searched for until a character first
// needs one.
PdfBuilder::PdfBuilder(PdfSettings settings, CjkFontProvider cjkFontProvider,
                       FallbackFontProvider fallbackFontProvider)
    : m_settings(std::move(settings))
    , m_cjkFontProvider(cjkFontProvider)
    , m_fallbackFontProvider(fallbackFontProvider)
{
}

double PdfBuilder::contentWidth() const
{
    return m_settings.pageWidth - m_settings.marginLeft - m_settings.marginRight;
}

const CjkFont *PdfBuilder::cjkFont() const
{
    // m_cjkFont is empty until first asked; after that it holds the provider's answer, null
    // included. The provider is therefore called at most once, and build setting it to null keeps
    // the font out of use from then on.
    if (!m_cjkFont)
        m_cjkFont = m_cjkFontProvider ? m_cjkFontProvider() : nullptr;
    return *m_cjkFont;
}

const FallbackFont *PdfBuilder::fallbackFont() const
{
    if (!m_fallbackFont)
        m_fallbackFont = m_fallbackFontProvider ? m_fallbackFontProvider() : nullptr;
    return *m_fallbackFont;
}

// Chooses the font for one character. A character the standard fonts can show gives {0, 0}.
// Otherwise the CJK face is tried, through its cached BMP table or the surrogate-pair lookup, and
// then the fallback face. A zero glyph always means the character stays in the WinAnsi text.
PdfBuilder::CjkGlyph PdfBuilder::cjkGlyphAt(QStringView text, qsizetype at, qsizetype &units) const
{
    units = 1;
    const char16_t code = text.at(at).unicode();
    if (!needsOtherFont(code))
        return {0, 0};
    if (const CjkFont *font = cjkFont()) {
        if (!QChar::isSurrogate(code)) {
            const CjkFont::Glyph glyph = font->bmpGlyphOf(code);
            // A BMP character the CJK face lacks, such as a symbol, falls through to the fallback
            // face below.
            if (glyph.glyph != 0)
                return {glyph.glyph, glyph.advance};
        } else if (const std::optional<std::uint32_t> glyph = lookupCjkGlyph(font, text, at, units)) {
            return {*glyph, font->advanceOf(*glyph)};
        }
    } else {
        // This is recorded when the CJK face is missing, even if the fallback face then draws the
        // character; build turns it into a warning.
        m_missingGlyphs = true;
    }
    // Emoji and other symbols: the fallback face, one character at a time.
    const FallbackFont *fallback = fallbackFont();
    if (!fallback)
        return {0, 0};
    char32_t codePoint = code;
    qsizetype span = 1;
    if (QChar::isHighSurrogate(code)) {
        if (at + 1 >= text.size() || !QChar::isLowSurrogate(text.at(at + 1).unicode()))
            return {0, 0};
        codePoint = QChar::surrogateToUcs4(code, text.at(at + 1).unicode());
        span = 2;
    } else if (QChar::isLowSurrogate(code)) {
        return {0, 0};
    }
    const std::optional<std::uint32_t> glyph = fallback->glyphOf(codePoint);
    if (!glyph)
        return {0, 0};
    // units changes only on success, so when neither face has a surrogate pair, the callers step
    // through its two halves one at a time.
    units = span;
    return {*glyph, fallback->advanceOf(*glyph), true};
}

std::uint16_t PdfBuilder::cidOf(std::uint32_t glyph) const
{
    // A glyph that was not collected, or is beyond the table, maps to 0. writeSegment takes that
    // to mean the character stays in the WinAnsi text.
    return glyph < m_cidByGlyph.size() ? m_cidByGlyph[glyph] : 0;
}

// Sums advances in 1/1000 em scaled to size: glyphs from the embedded faces use their own advances
// and other characters use latinWidth. The monospaced font counts 600 per code unit.
double PdfBuilder::estimateTextWidth(QStringView text, double size, int font) const
{
    const bool mono = font == kFontMono;
    const bool bold = isBoldFont(font);
    double width = 0.0;
    qsizetype monoUnits = 0;
    bool mixed = false;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        if (const CjkGlyph glyph = cjkGlyphAt(text, i, units); glyph.glyph != 0) {
            width += glyph.advance / 1000.0 * size;
            mixed = true;
        } else if (continuesCodePoint(text, i)) {
            // The pair's first half took the width.
        } else if (mono) {
            width += 600 / 1000.0 * size;
            ++monoUnits;
        } else {
            width += latinWidth(text.at(i).unicode(), bold) / 1000.0 * size;
        }
        i += units;
    }
    // Monospaced text with no embedded glyph is computed as one product: "abc" at 10 pt gives 0.6
    // × 10 × 3 = 18.
    if (mono && !mixed)
        return 0.6 * size * static_cast<double>(monoUnits);
    return width;
}

int PdfBuilder::getFontSizeForStyle(DocxParagraphStyle style) const
{
    // Rounded to whole points: a base size of 11 gives 22 for heading1, and 12.1 rounds to 12 for
    // heading4.
    return static_cast<int>(std::round(m_settings.fontSize * lookOf(style).factor));
}

// Each code unit's share of the width, added in the order estimateTextWidth
// adds them, so that the sum over any stretch equals estimateTextWidth of it
// exactly while the characters are looked up once. Not for the monospaced
// font, whose widths are not a plain sum.
void PdfBuilder::fillUnitWidths(QStringView text, double size, int font)
{
    const bool bold = isBoldFont(font);
    // m_unitWidths is scratch shared with stretchWidth and refilled for each word. The first unit
    // of a pair holds the whole character's width and the second holds 0, so a sum never splits a
    // character's width.
    m_unitWidths.assign(static_cast<std::size_t>(text.size()), 0.0);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        if (const CjkGlyph glyph = cjkGlyphAt(text, i, units); glyph.glyph != 0)
            m_unitWidths[static_cast<std::size_t>(i)] = glyph.advance / 1000.0 * size;
        else if (!continuesCodePoint(text, i))
            m_unitWidths[static_cast<std::size_t>(i)] = latinWidth(text.at(i).unicode(), bold) / 1000.0 * size;
        i += units;
    }
}

// For any font other than monospace, fillUnitWidths must have run on this same word first; the
// monospaced font is measured afresh from the text.
double PdfBuilder::stretchWidth(QStringView word, qsizetype begin, qsizetype end, double size, int font) const
{
    if (font == kFontMono)
        return estimateTextWidth(word.mid(begin, end - begin), size, font);
    double width = 0.0;
    for (qsizetype i = begin; i < end; ++i)
        width += m_unitWidths[static_cast<std::size_t>(i)];
    return width;
}

// Splits a word into pieces at its line-break opportunities; each piece records its offset, length
// and width. A stretch wider than a whole line is split further at grapheme boundaries. Three
// Chinese characters usually give three pieces.
std::vector<PdfBuilder::Piece> PdfBuilder::piecesOf(QStringView word, double size, int font) const
{
    const double lineWidth = contentWidth();
    std::vector<qsizetype> bounds = lineBreakOpportunities(word);
    bounds.push_back(word.size());
    std::vector<Piece> pieces;
    qsizetype begin = 0;
    for (const qsizetype end : bounds) {
        const QStringView text = word.mid(begin, end - begin);
        const double width = stretchWidth(word, begin, end, size, font);
        if (width <= lineWidth) {
            pieces.push_back({begin, end - begin, width});
            begin = end;
            continue;
        }
        // Grapheme clusters keep surrogate pairs and combining marks together when a stretch has
        // to be cut.
        std::vector<qsizetype> clusters = graphemeBoundaries(text);
        clusters.push_back(text.size());
        qsizetype clusterBegin = 0;
        for (const qsizetype clusterEnd : clusters) {
            pieces.push_back({begin + clusterBegin, clusterEnd - clusterBegin,
                              stretchWidth(word, begin + clusterBegin, begin + clusterEnd, size, font)});
            clusterBegin = clusterEnd;
        }
        begin = end;
    }
    return pieces;
}

// Places a word that does not fit on the current line. A word without a
// line-break opportunity starts a line of its own; any other word breaks at
// the last opportunity that still fits, and a piece wider than a whole line
// at grapheme boundaries.
void PdfBuilder::placeWord(std::vector<TextLine> &lines, TextLine &current, double &lineWidth, const QString &word,
                           double wordWidth, double spaceWidth, bool spaceAllowed, const TextSegment &segment,
                           double size)
{
    const auto closeLine = [&] {
        lines.push_back(std::move(current));
        // clear() puts the moved-from line back into a known empty state before it is reused.
        current.clear();
        lineWidth = 0.0;
    };
    const std::vector<Piece> pieces = piecesOf(word, size, segment.font);
    // A word that gives one piece, or none, is never split: it goes on a line of its own, even if
    // it is wider than the line, and it takes no leading space.
    if (pieces.size() <= 1) {
        if (!current.empty())
            closeLine();
        current.push_back({word, segment.font, segment.color});
        lineWidth = wordWidth;
        return;
    }
    const double maxWidth = contentWidth();
    std::size_t next = 0;
    while (next < pieces.size()) {
        // This is checked again on each pass. After closeLine the line is empty, so the
        // continuation starts without a space, and a CJK join (spaceAllowed false) stays tight.
        const bool needSpace =
            spaceAllowed && !current.empty() && !current.back().text.isEmpty() && !current.back().text.endsWith(u' ');
        const double start = lineWidth + (needSpace ? spaceWidth : 0.0);
        double taken = 0.0;
        std::size_t end = next;
        // Greedy: takes as many whole pieces as fit after the current width and the space.
        while (end < pieces.size() && start + taken + pieces[end].width <= maxWidth)
            taken += pieces[end++].width;
        // If no piece fits on a line that already has content, the line is closed and the same
        // pieces are tried on an empty one. On an empty line, one piece is taken whatever its
        // width, so the loop always moves on.
        if (end == next) {
            if (!current.empty()) {
                closeLine();
                continue;
            }
            taken = pieces[end++].width; // a single cluster wider than the line
        }
        const qsizetype begin = pieces[next].begin;
        // Pieces are contiguous in the word, so the span from the first taken piece to the end of
        // the last covers them all.
        const qsizetype length = pieces[end - 1].begin + pieces[end - 1].length - begin;
        QString text = needSpace ? QStringLiteral(" ") : QString();
        text += QStringView(word).mid(begin, length);
        current.push_back({std::move(text), segment.font, segment.color});
        lineWidth = start + taken;
        next = end;
        // The last part stays on the open line, so the words that follow can join it.
        if (next < pieces.size())
            closeLine();
    }
}

std::vector<TextLine> PdfBuilder::wrapTextSegments(const std::vector<TextSegment> &segments, double size)
{
    const double maxWidth = contentWidth();
    std::vector<TextLine> lines;
    TextLine current;
    double lineWidth = 0.0;
    // The text of the last run that had any, to see how the next one joins it.
    QStringView previousText;
    for (const TextSegment &segment : segments) {
        const double spaceWidth = estimateTextWidth(u" ", size, segment.font);
        // SkipEmptyParts drops repeated spaces and the spaces at a run's edges. That is why
        // joinsWithoutSpace looks at the raw run text instead of the words.
        const QStringList words = segment.text.split(u' ', Qt::SkipEmptyParts);
        // previousText views a segment inside segments, which outlives this loop.
        bool spaceAllowed = !joinsWithoutSpace(previousText, segment.text);
        if (!segment.text.isEmpty())
            previousText = segment.text;
        for (const QString &word : words) {
            // Monospaced words skip the table, because stretchWidth measures them directly.
            if (segment.font != kFontMono)
                fillUnitWidths(word, size, segment.font);
            const double wordWidth = stretchWidth(word, 0, word.size(), size, segment.font);
            // Only the first word of a run can touch the run before it.
            const bool spaceBefore = std::exchange(spaceAllowed, true);
            const bool needSpace = spaceBefore && !current.empty() && !current.back().text.isEmpty()
                                   && !current.back().text.endsWith(u' ');
            double candidate = lineWidth + wordWidth;
            if (needSpace)
                candidate += spaceWidth;
            if (candidate > maxWidth) {
                placeWord(lines, current, lineWidth, word, wordWidth, spaceWidth, spaceBefore, segment, size);
                continue;
            }
            current.push_back({needSpace ? QStringLiteral(" ") + word : word, segment.font, segment.color});
            lineWidth = candidate;
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    // An empty paragraph still gets one empty line, so it takes up vertical space.
    if (lines.empty())
        lines.push_back({TextSegment{QString(), kFontRegular, QString()}});
    return lines;
}

// Only numbered styles count: the key joins the style's name and its level, so each level counts
// on its own. Three listNumber paragraphs in a row give "  1. ", "  2. ", "  3. ". Bullets and
// dashes return fixed markers and do not count.
QString PdfBuilder::markerFor(const DocxParagraph &paragraph, ListState &state) const
{
    const DocxParagraphStyle style = paragraph.style();
    if (!isList(style))
        return {};
    // A change of list style restarts every counter, all levels included, so numbered, then
    // bullet, then numbered starts again at 1.
    if (state.previous != style)
        state.counters.clear();
    const QString key = valueName(style) + u'_' + QString::number(paragraph.level());
    switch (style) {
    case DocxParagraphStyle::listBullet:
        return QStringLiteral("  \u2022 ");
    case DocxParagraphStyle::listDash:
        return QStringLiteral("  - ");
    default:
        break;
    }
    const int n = state.counters[key] + 1;
    state.counters[key] = n;
    if (style == DocxParagraphStyle::listNumberAlpha)
        return QStringLiteral("  ") + toAlpha(n) + QStringLiteral(") ");
    if (style == DocxParagraphStyle::listNumberRoman)
        return QStringLiteral("  ") + toRoman(n) + QStringLiteral(". ");
    return QStringLiteral("  ") + QString::number(n) + QStringLiteral(". ");
}

std::vector<TextSegment> PdfBuilder::segmentsOf(const DocxParagraph &paragraph, const QString &marker) const
{
    std::vector<TextSegment> segments;
    if (!marker.isEmpty())
        segments.push_back({marker, kFontRegular, QString()});
    // Every run takes the paragraph style's colour (grey for a footnote). The marker is always
    // drawn in black in the regular font.
    const QString color = QString::fromLatin1(lookOf(paragraph.style()).color);
    for (const DocxRun &run : paragraph.runs())
        segments.push_back({run.text(), fontOfRun(paragraph.style(), run.bold()), color});
    return segments;
}

bool PdfBuilder::fitsOnPage(double y, double size) const
{
    // The baseline minus the line's descent must stay above the bottom margin, with a tiny
    // tolerance for rounding. At size 10 and a margin of 72, y must be at least 74.5.
    return y - kLineDescent * size >= m_settings.marginBottom - 1e-9;
}

// y tracks the next baseline from the top margin down. Each page starts its list counters afresh,
// and a paragraph whose lines overflow is split into one block per page.
std::vector<PdfPage> PdfBuilder::paginateDocument(const DocxDocument &document)
{
    const double firstBaseline = m_settings.pageHeight - m_settings.marginTop;
    std::vector<PdfPage> pages(1);
    double y = firstBaseline;
    ListState state;
    const auto newPage = [&] {
        pages.emplace_back();
        y = firstBaseline;
        state = ListState{};
    };
    for (const DocxParagraph *paragraph : document.paragraphViews()) {
        const double size = getFontSizeForStyle(paragraph->style());
        // The marker is computed on a copy, so that if the paragraph moves to a new page it can be
        // numbered again from that page's counters.
        ListState trial = state;
        std::vector<TextLine> lines = wrapTextSegments(segmentsOf(*paragraph, markerFor(*paragraph, trial)), size);
        // A page with no blocks never gives the paragraph up, so a paragraph that cannot fit even
        // on a fresh page is placed anyway rather than skipping pages endlessly.
        if (!fitsOnPage(y, size) && !pages.back().blocks.empty()) {
            // The list counters are those of the page the paragraph starts on.
            newPage();
            trial = state;
            // The text is wrapped again because the new marker can have a different width and so
            // break the lines differently.
            lines = wrapTextSegments(segmentsOf(*paragraph, markerFor(*paragraph, trial)), size);
        }
        state = std::move(trial);
        TextBlock block{size, paragraph->alignment(), {}};
        for (TextLine &line : lines) {
            // Each block keeps at least one line before it can be cut, so a page break never
            // leaves an empty block behind.
            if (!block.lines.empty() && !fitsOnPage(y, size)) {
                pages.back().blocks.push_back(std::move(block));
                block = TextBlock{size, paragraph->alignment(), {}};
                newPage();
            }
            block.lines.push_back({std::move(line), y});
            // At size 12, the next baseline is 16.8 points lower.
            y = y - kLineAdvance * size;
        }
        pages.back().blocks.push_back(std::move(block));
        // A list paragraph records its style for the next marker, and any other paragraph ends the
        // list, so numbering starts again after it.
        if (isList(paragraph->style())) {
            state.previous = paragraph->style();
        } else {
            state.counters.clear();
            state.previous.reset();
        }
        y = y - kParagraphGap * size;
    }
    return pages;
}

// Splits a segment into WinAnsi stretches, shown as (…) Tj in the segment's font, and runs of CIDs
// from one embedded font, shown as <hex> Tj. Each show operation sets the colour and font again,
// so the order of segments on a line does not matter.
void PdfBuilder::writeSegment(std::string &out, const TextSegment &segment, double size, const std::string &sizeText) const
{
    const QByteArray color = colorOperator(segment.color);
    const auto beginShow = [&](int font) {
        out.append(color.constData(), static_cast<std::size_t>(color.size()));
        out += "/F";
        out += std::to_string(font);
        out += ' ';
        out += sizeText;
        out += " Tf\n";
    };
    const QStringView text(segment.text);
    const auto writeLatin = [&](qsizetype begin, qsizetype end) {
        beginShow(segment.font);
        out += '(';
        appendPdfString(out, text.mid(begin, end - begin));
        out += ") Tj\n";
    };
    qsizetype latinBegin = 0;
    // The CIDs of the current run of characters of one embedded font, as
    // hex digits.
    std::string cids;
    int cidFont = kFontCjk;
    // The embedded faces have no bold cut: a bold run's glyphs from them are
    // filled and stroked in their own colour, as word processors embolden
    // such faces.
    const bool bold = isBoldFont(segment.font);
    const auto flushCids = [&] {
        beginShow(cidFont);
        if (bold) {
            // Turning the "rg" of the fill operator into "RG" strokes in the same colour. 2 Tr
            // fills and strokes, with a line width of 3% of the size (0.36 at 12 pt), and 0 Tr
            // restores plain fill afterwards.
            std::string stroke(color.constData(), static_cast<std::size_t>(color.size()));
            stroke[stroke.size() - 3] = 'R';
            stroke[stroke.size() - 2] = 'G';
            out += stroke;
            appendReal(out, size * kFakeBoldStroke);
            out += " w\n2 Tr\n";
        }
        out += '<';
        out += cids;
        out += "> Tj\n";
        if (bold)
            out += "0 Tr\n";
        cids.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype units = 1;
        const CjkGlyph glyph = cjkGlyphAt(text, i, units);
        std::uint32_t cid = 0;
        // Fallback glyphs are written as their glyph ids, because the TrueType subset keeps the
        // ids. Once the fallback subset has been dropped, the list is empty, and cid 0 sends the
        // character to the WinAnsi text.
        if (glyph.fallback)
            cid = m_fallbackGlyphs.empty() ? 0 : glyph.glyph;
        else
            cid = cidOf(glyph.glyph);
        // A character with no CID stays in the pending WinAnsi stretch. If a CID run was open,
        // that run is written first and the stretch starts at this character.
        if (cid == 0) {
            if (!cids.empty()) {
                flushCids();
                latinBegin = i;
            }
            i += units;
            continue;
        }
        const int font = glyph.fallback ? kFontFallback : kFontCjk;
        // The first CID of a run first writes out any WinAnsi text before it, and a switch between
        // the CJK and fallback fonts writes out the CIDs gathered so far.
        if (cids.empty() && i > latinBegin)
            writeLatin(latinBegin, i);
        else if (!cids.empty() && font != cidFont)
            flushCids();
        cidFont = font;
        appendHex4(cids, cid);
        i += units;
        latinBegin = i;
    }
    if (!cids.empty()) {
        flushCids();
        return;
    }
    // An empty segment still writes an empty show, so the current font and colour are still set.
    if (text.size() > latinBegin || text.isEmpty())
        writeLatin(latinBegin, text.size());
}

QByteArray PdfBuilder::buildContentStream(const PdfPage &page) const
{
    // The reserve is only an estimate, 64 bytes per line plus 48 per segment and 5 per code unit,
    // to avoid regrowing the string.
    qsizetype expected = 0;
    for (const TextBlock &block : page.blocks) {
        for (const PlacedLine &line : block.lines) {
            expected += 64;
            for (const TextSegment &segment : line.segments)
                expected += 48 + 5 * segment.text.size();
        }
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(expected));
    for (const TextBlock &block : page.blocks) {
        out += "BT\n";
        std::string sizeText;
        appendReal(sizeText, block.size);
        for (const PlacedLine &line : block.lines) {
            double x = m_settings.marginLeft;
            if (block.alignment == DocxAlignment::center || block.alignment == DocxAlignment::right) {
                double lineWidth = 0.0;
                for (const TextSegment &segment : line.segments)
                    lineWidth += estimateTextWidth(segment.text, block.size, segment.font);
                // Centring puts the spare width on both sides: with a content width of 468, a line
                // of 100 and a left margin of 72, x = 184 + 72 = 256.
                x = block.alignment == DocxAlignment::center ? (contentWidth() - lineWidth) / 2 + m_settings.marginLeft
                                                             : (m_settings.pageWidth - m_settings.marginRight) - lineWidth;
            }
            // Each line is placed absolutely with Tm, so lines do not depend on the positions of
            // earlier lines.
            out += "1 0 0 1 ";
            appendReal(out, x);
            out += ' ';
            appendReal(out, line.y);
            out += " Tm\n";
            for (const TextSegment &segment : line.segments)
                writeSegment(out, segment, block.size, sizeText);
        }
        out += "ET\n";
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// The glyphs come from the runs rather than the laid-out pages so that the
// subset can be made while the pages are laid out: layout only drops
// spaces, and list markers are all WinAnsi.
PdfBuilder::CjkGlyphSet PdfBuilder::collectCjkGlyphs(const DocxDocument &document) const
{
    // The seen bitmap keeps CJK glyphs unique, and the map's emplace does the same for fallback
    // glyphs. Each glyph keeps the text of its first occurrence for ToUnicode.
    CjkGlyphSet set;
    std::vector<bool> seen;
    for (const DocxParagraph *paragraph : document.paragraphViews()) {
        for (const DocxRun &run : paragraph->runs()) {
            const QStringView text(run.text());
            for (qsizetype i = 0; i < text.size();) {
                qsizetype units = 1;
                const CjkGlyph found = cjkGlyphAt(text, i, units);
                if (found.fallback) {
                    // The emplace's second member is true only the first time a glyph appears, so
                    // the glyph is listed once.
                    if (set.unicodeOfFallbackGlyph.emplace(found.glyph, text.mid(i, units).toString()).second)
                        set.fallbackGlyphs.push_back(found.glyph);
                } else if (const std::uint32_t glyph = found.glyph) {
                    if (glyph >= seen.size())
                        seen.resize(glyph + 1, false);
                    if (!seen[glyph]) {
                        seen[glyph] = true;
                        set.glyphs.push_back(glyph);
                        set.unicodeOfGlyph.emplace(glyph, text.mid(i, units).toString());
                    }
                }
                i += units;
            }
        }
    }
    std::sort(set.fallbackGlyphs.begin(), set.fallbackGlyphs.end());
    // With no CJK glyph, cidByGlyph stays empty and cidOf returns 0 for every glyph.
    if (set.glyphs.empty())
        return set;
    std::sort(set.glyphs.begin(), set.glyphs.end());
    set.cidByGlyph.assign(set.glyphs.back() + 1, 0);
    for (const std::uint32_t glyph : set.glyphs)
        set.cidByGlyph[glyph] = (*m_cjkFont)->cidOf(glyph);
    return set;
}

// Takes the subset's font program; false when there is none. Returns in
// cidsChanged whether the subset numbers glyphs other than the full font,
// which the content streams were written with.
bool PdfBuilder::acceptCjkSubset(std::optional<CjkFontSubset> subset, bool &cidsChanged)
{
    // Replaces each glyph's CID with the subset's number and reports whether any of them changed,
    // for example a glyph whose full-font CID was 0.
    cidsChanged = false;
    if (!subset)
        return false;
    m_cffProgram = std::move(subset->cff);
    m_cidOfGlyph = std::move(subset->cidOfGlyph);
    for (const auto &[glyph, cid] : m_cidOfGlyph) {
        if (m_cidByGlyph[glyph] != cid) {
            m_cidByGlyph[glyph] = cid;
            cidsChanged = true;
        }
    }
    m_cidRegistry = subset->registry;
    m_cidOrdering = subset->ordering;
    m_cidSupplement = subset->supplement;
    return true;
}

std::vector<QByteArray> PdfBuilder::contentStreams(const std::vector<PdfPage> &pages) const
{
    std::vector<QByteArray> streams;
    streams.reserve(pages.size());
    for (const PdfPage &page : pages)
        streams.push_back(buildContentStream(page));
    return streams;
}

// Order matters: the glyphs are collected, the CJK subset is started and the fallback subset is
// made, all before layout, so that the widths used in layout match what is written. The pages and
// streams are then built while the CJK subset runs, and its result is awaited last.
QByteArray PdfBuilder::build(const DocxDocument &document)
{
    // Subsetting takes about as long as everything else together; the glyph
    // set is known before layout, so the subset is made beside it.
    std::optional<CjkSubsetJob> subset;
    const CjkFont *font = cjkFont();
    // Only when there is no CJK face is the fallback face looked up here; otherwise cjkGlyphAt
    // finds it while collecting.
    if (font || fallbackFont()) {
        CjkGlyphSet set = collectCjkGlyphs(document);
        m_cjkGlyphs = std::move(set.glyphs);
        m_unicodeOfGlyph = std::move(set.unicodeOfGlyph);
        m_cidByGlyph = std::move(set.cidByGlyph);
        m_fallbackGlyphs = std::move(set.fallbackGlyphs);
        m_unicodeOfFallbackGlyph = std::move(set.unicodeOfFallbackGlyph);
        if (font && !m_cjkGlyphs.empty())
            subset.emplace(*font, m_cjkGlyphs, subsetRunCount(m_cjkGlyphs.size()));
    }
    if (!m_fallbackGlyphs.empty()) {
        // The list can only be non-empty if cjkGlyphAt found the fallback face, so the face is set
        // here.
        if (std::optional<QByteArray> program = (*m_fallbackFont)->subset(m_fallbackGlyphs)) {
            m_fallbackProgram = std::move(*program);
        } else {
            warn(QStringLiteral("Paperloom: the fallback font could not be subset; its characters are written as \"?\""));
            // Storing null makes cjkGlyphAt stop returning fallback glyphs before layout begins,
            // so the widths match the "?" that is written instead.
            m_fallbackFont = nullptr;
            m_fallbackGlyphs.clear();
        }
    }
    std::vector<PdfPage> pages = paginateDocument(document);
    std::vector<QByteArray> streams = contentStreams(pages);
    if (subset) {
        bool cidsChanged = false;
        if (!acceptCjkSubset(subset->result(), cidsChanged)) {
            warn(QStringLiteral("Paperloom: the CJK font could not be subset; characters outside WinAnsi are written as \"?\""));
            m_cjkFont = nullptr;
            m_cjkGlyphs.clear();
            m_cidByGlyph.clear();
            // Without the CJK face, characters change font and width, so the pages have to be laid
            // out again, not just written.
            pages = paginateDocument(document);
            streams = contentStreams(pages);
        } else if (cidsChanged) {
            // The widths are unchanged and only the CID hex strings differ, so rewriting the
            // streams is enough.
            streams = contentStreams(pages);
        }
    }
    if (m_missingGlyphs)
        warn(QStringLiteral("Paperloom: font \"Noto Sans CJK SC\" not found; characters outside WinAnsi are written as \"?\""));
    return writeFile(document, streams);
}

void PdfBuilder::writeBytes(const QByteArray &bytes)
{
    m_output += bytes;
}

void PdfBuilder::writeObject(int number, const QByteArray &body)
{
    // Offsets go into the list in the order objects are written, and the xref lists them as
    // objects 1, 2, 3 and so on. Objects must therefore be written in ascending number with no
    // gaps.
    m_offsets.push_back(m_output.size());
    m_output += integer(number);
    m_output += " 0 obj\n";
    m_output += body;
    m_output += "\nendobj\n";
}

// Written piece by piece: streams are most of the file.
void PdfBuilder::writeStreamObject(int number, QByteArrayView dictionaryLines, const QByteArray &data)
{
    m_offsets.push_back(m_output.size());
    m_output += integer(number);
    m_output += " 0 obj\n<<\n";
    m_output += dictionaryLines;
    m_output += "/Length ";
    // /Length is the byte count of the data, written before the data itself.
    m_output += integer(data.size());
    m_output += "\n>>\nstream\n";
    m_output += data;
    m_output += "\nendstream\nendobj\n";
}

QByteArray PdfBuilder::pageBody(int pageIndex) const
{
    // Page i is object 9 + 2i and its content stream is 10 + 2i. The CJK font object follows the
    // last page pair, so m_pageCount must be set before this is called.
    QByteArray body = "<<\n/Type /Page\n/Parent 2 0 R\n/MediaBox [0 0 " + formatReal(m_settings.pageWidth) + ' '
        + formatReal(m_settings.pageHeight) + "]\n/Contents " + integer(10 + 2 * pageIndex)
        + " 0 R\n/Resources <<\n  /Font <<\n    /F1 3 0 R\n    /F2 4 0 R\n    /F3 5 0 R\n    /F4 6 0 R\n    /F5 7 0 R\n";
    if (!m_cjkGlyphs.empty())
        body += "    /F6 " + integer(8 + 2 * m_pageCount + 1) + " 0 R\n";
    if (!m_fallbackGlyphs.empty())
        body += "    /F7 " + integer(fallbackFontObject()) + " 0 R\n";
    body += "  >>\n>>\n>>";
    return body;
}

QByteArray PdfBuilder::infoBody(const DocxDocument &document) const
{
    // Local time with no zone suffix. The same moment is used for both the creation and the
    // modification date.
    const QByteArray timestamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    return "<<\n/Title " + infoString(document.title()) + "\n/Author " + infoString(document.author())
        + "\n/Creator (Paperloom)\n/Producer (Paperloom library)\n/CreationDate (D:" + timestamp + ")\n/ModDate (D:"
        + timestamp + ")\n>>";
}

QByteArray PdfBuilder::writeFile(const DocxDocument &document, const std::vector<QByteArray> &streams)
{
    // Set first, because pageBody and fallbackFontObject number their objects from it.
    m_pageCount = static_cast<int>(streams.size());
    m_output.clear();
    m_offsets.clear();
    qsizetype expected = 4096 + m_cffProgram.size() + 64 * static_cast<qsizetype>(m_cjkGlyphs.size());
    for (const QByteArray &stream : streams)
        expected += stream.size() + 512;
    m_output.reserve(expected);
    // The second line is a comment whose bytes, as UTF-8, are all above 127, which marks the file
    // as binary.
    writeBytes(QStringLiteral("%PDF-1.4\n%\u00E2\u00E3\u00CF\u00D3\n").toUtf8());

    writeObject(1, "<<\n/Type /Catalog\n/Pages 2 0 R\n>>");
    QByteArray kids = "/Kids [";
    for (int i = 0; i < m_pageCount; ++i)
        kids += integer(9 + 2 * i) + " 0 R ";
    kids += ']';
    writeObject(2, "<<\n/Type /Pages\n" + kids + "\n/Count " + integer(m_pageCount) + "\n>>");
    // F1 uses the configured family name as given; F2 to F5 are fixed Helvetica variants and
    // Courier.
    const QByteArray fontNames[] = {m_settings.fontFamily.toUtf8(), "Helvetica-Bold", "Helvetica-Oblique",
                                    "Helvetica-BoldOblique", "Courier"};
    int number = 3;
    for (const QByteArray &name : fontNames)
        writeObject(number++, "<<\n/Type /Font\n/Subtype /Type1\n/BaseFont /" + name + "\n/Encoding /WinAnsiEncoding\n>>");
    writeObject(8, infoBody(document));
    for (int i = 0; i < m_pageCount; ++i) {
        writeObject(9 + 2 * i, pageBody(i));
        writeStreamObject(10 + 2 * i, {}, streams[static_cast<std::size_t>(i)]);
    }
    if (!m_cjkGlyphs.empty())
        appendCjkFontObjects(8 + 2 * m_pageCount + 1);
    if (!m_fallbackGlyphs.empty())
        appendFallbackFontObjects(fallbackFontObject());

    const qsizetype xref = m_output.size();
    // The count includes object 0, the head of the free list written just below.
    const qsizetype size = static_cast<qsizetype>(m_offsets.size()) + 1;
    writeBytes("xref\n0 " + integer(size) + "\n0000000000 65535 f \n");
    for (const qsizetype offset : m_offsets)
        writeBytes(integer(offset).rightJustified(10, '0') + " 00000 n \n");
    writeBytes("trailer\n<<\n/Size " + integer(size) + "\n/Root 1 0 R\n/Info 8 0 R\n>>\nstartxref\n" + integer(xref)
               + "\n%%EOF\n");
    return m_output;
}

// Writes five objects in a row: the Type0 font, its CIDFontType0 descendant, the descriptor, the
// CFF program and the ToUnicode CMap.
void PdfBuilder::appendCjkFontObjects(int firstNumber)
{
    const CjkFont &font = **m_cjkFont;
    const QByteArray baseFont = subsetTag(m_cjkGlyphs) + '+' + font.postScriptName();
    const int cidFont = firstNumber + 1;
    const int descriptor = firstNumber + 2;
    const int program = firstNumber + 3;
    const int toUnicode = firstNumber + 4;

    writeObject(firstNumber, "<<\n/Type /Font\n/Subtype /Type0\n/BaseFont /" + baseFont + "-Identity-H\n/Encoding /Identity-H\n/DescendantFonts ["
                                 + integer(cidFont) + " 0 R]\n/ToUnicode " + integer(toUnicode) + " 0 R\n>>");

    // The W array lists widths by CID, sorted, and groups up to 16 consecutive CIDs under one
    // start: CIDs 5, 6, 7 and 9 at 1000 give "5 [1000 1000 1000]" and "9 [1000]".
    std::vector<std::pair<std::uint16_t, int>> widths;
    widths.reserve(m_cjkGlyphs.size());
    for (const std::uint32_t glyph : m_cjkGlyphs)
        widths.emplace_back(m_cidOfGlyph.at(glyph), font.advanceOf(glyph));
    std::sort(widths.begin(), widths.end());
    QByteArray widthArray = "[\n";
    widthArray.reserve(16 + 8 * static_cast<qsizetype>(widths.size()));
    for (std::size_t i = 0; i < widths.size();) {
        std::size_t end = i + 1;
        while (end < widths.size() && widths[end].first == widths[end - 1].first + 1 && end - i < 16)
            ++end;
        appendInteger(widthArray, widths[i].first);
        widthArray += " [";
        for (std::size_t k = i; k < end; ++k) {
            if (k > i)
                widthArray += ' ';
            appendInteger(widthArray, widths[k].second);
        }
        widthArray += "]\n";
        i = end;
    }
    widthArray += ']';
    writeObject(cidFont, "<<\n/Type /Font\n/Subtype /CIDFontType0\n/BaseFont /" + baseFont + "\n/CIDSystemInfo << /Registry ("
                             + m_cidRegistry + ") /Ordering (" + m_cidOrdering + ") /Supplement " + integer(m_cidSupplement)
                             + " >>\n/FontDescriptor " + integer(descriptor) + " 0 R\n/DW 1000\n/W " + widthArray + "\n>>");

    const std::array<int, 4> &box = font.boundingBox();
    // Flags 4 marks the font as symbolic, and FontFile3 together with the CIDFontType0C program
    // subtype carries a bare CFF program.
    writeObject(descriptor, "<<\n/Type /FontDescriptor\n/FontName /" + baseFont + "\n/Flags 4\n/FontBBox [" + integer(box[0]) + ' '
                                + integer(box[1]) + ' ' + integer(box[2]) + ' ' + integer(box[3]) + "]\n/ItalicAngle 0\n/Ascent "
                                + integer(font.ascent()) + "\n/Descent " + integer(font.descent()) + "\n/CapHeight "
                                + integer(font.capHeight()) + "\n/StemV 80\n/FontFile3 " + integer(program) + " 0 R\n>>");
    writeStreamObject(program, "/Subtype /CIDFontType0C\n", m_cffProgram);
    std::vector<std::pair<std::uint16_t, const QString *>> entries;
    entries.reserve(m_cjkGlyphs.size());
    for (const std::uint32_t glyph : m_cjkGlyphs)
        entries.emplace_back(m_cidOfGlyph.at(glyph), &m_unicodeOfGlyph.at(glyph));
    writeStreamObject(toUnicode, {}, toUnicodeCMap(std::move(entries)));
}

// After the page objects and the CJK font's five objects, when there are.
int PdfBuilder::fallbackFontObject() const
{
    // With two pages and a CJK font, this gives 8 + 4 + 1 + 5 = 18.
    return 8 + 2 * m_pageCount + 1 + (m_cjkGlyphs.empty() ? 0 : 5);
}

// A TrueType subset whose glyphs keep their ids, so that a CID is the glyph
// id (Identity in both maps).
void PdfBuilder::appendFallbackFontObjects(int firstNumber)
{
    const FallbackFont &font = **m_fallbackFont;
    const QByteArray baseFont = subsetTag(m_fallbackGlyphs) + '+' + font.postScriptName();
    const int cidFont = firstNumber + 1;
    const int descriptor = firstNumber + 2;
    const int program = firstNumber + 3;
    const int toUnicode = firstNumber + 4;

    writeObject(firstNumber, "<<\n/Type /Font\n/Subtype /Type0\n/BaseFont /" + baseFont
                                 + "-Identity-H\n/Encoding /Identity-H\n/DescendantFonts [" + integer(cidFont)
                                 + " 0 R]\n/ToUnicode " + integer(toUnicode) + " 0 R\n>>");
    // One entry per glyph, because the glyph ids are the CIDs and need not be consecutive. They
    // arrive sorted from collectCjkGlyphs.
    QByteArray widthArray = "[\n";
    for (const std::uint32_t glyph : m_fallbackGlyphs) {
        appendInteger(widthArray, glyph);
        widthArray += " [";
        appendInteger(widthArray, font.advanceOf(glyph));
        widthArray += "]\n";
    }
    widthArray += ']';
    writeObject(cidFont, "<<\n/Type /Font\n/Subtype /CIDFontType2\n/BaseFont /" + baseFont
                             + "\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n/FontDescriptor "
                             + integer(descriptor) + " 0 R\n/DW 1000\n/W " + widthArray + "\n/CIDToGIDMap /Identity\n>>");
    const std::array<int, 4> &box = font.boundingBox();
    writeObject(descriptor, "<<\n/Type /FontDescriptor\n/FontName /" + baseFont + "\n/Flags 4\n/FontBBox [" + integer(box[0])
                                + ' ' + integer(box[1]) + ' ' + integer(box[2]) + ' ' + integer(box[3])
                                + "]\n/ItalicAngle 0\n/Ascent " + integer(font.ascent()) + "\n/Descent "
                                + integer(font.descent()) + "\n/CapHeight " + integer(font.capHeight())
                                + "\n/StemV 80\n/FontFile2 " + integer(program) + " 0 R\n>>");
    // /Length1 gives the program's unencoded length, which a FontFile2 stream declares.
    writeStreamObject(program, "/Length1 " + integer(m_fallbackProgram.size()) + "\n", m_fallbackProgram);
    std::vector<std::pair<std::uint16_t, const QString *>> entries;
    entries.reserve(m_fallbackGlyphs.size());
    for (const std::uint32_t glyph : m_fallbackGlyphs)
        entries.emplace_back(static_cast<std::uint16_t>(glyph), &m_unicodeOfFallbackGlyph.at(glyph));
    writeStreamObject(toUnicode, {}, toUnicodeCMap(std::move(entries)));
}

// Maps each CID back to the character it was drawn for, so that text can be
// copied and searched.
QByteArray PdfBuilder::toUnicodeCMap(std::vector<std::pair<std::uint16_t, const QString *>> entries)
{
    // Sorting by CID, then by text, makes the output independent of the order the entries came in.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    QByteArray out;
    out.reserve(512 + 16 * static_cast<qsizetype>(entries.size()));
    out += "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    for (std::size_t i = 0; i < entries.size(); i += kBfCharsPerBlock) {
        const std::size_t end = std::min(entries.size(), i + kBfCharsPerBlock);
        appendInteger(out, static_cast<long long>(end - i));
        out += " beginbfchar\n";
        for (std::size_t k = i; k < end; ++k) {
            out += '<';
            appendHex4(out, entries[k].first);
            out += "> <";
            // Each UTF-16 code unit becomes four hex digits, so U+1F600 is written as <D83DDE00>.
            for (const QChar c : *entries[k].second)
                appendHex4(out, c.unicode());
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

} // namespace paperloom::pdf
