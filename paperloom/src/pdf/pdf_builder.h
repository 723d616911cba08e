#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

#include "models/docx_document.h"
#include "pdf/cjk_font.h"
#include "pdf/fallback_font.h"
#include "pdf_generator.h"

namespace paperloom::pdf {


// Font resources of every page: 1 to 5 are the standard fonts
// (Helvetica or the base font, -Bold, -Oblique, -BoldOblique, Courier).
constexpr int kFontRegular = 1;
constexpr int kFontBold = 2;
constexpr int kFontItalic = 3;
constexpr int kFontBoldItalic = 4;
constexpr int kFontMono = 5;

// A piece of a line drawn in one font resource; color is six hex digits or
// empty for black.
struct TextSegment {
    QString text;
    int font = kFontRegular;
    QString color;
};
using TextLine = std::vector<TextSegment>;

struct PlacedLine {
    TextLine segments;
    double y = 0.0;
};

// The lines of one paragraph on one page, written between BT and ET.
struct TextBlock {
    double size = 0.0;
    DocxAlignment alignment = DocxAlignment::left;
    std::vector<PlacedLine> lines;
};

struct PdfPage {
    std::vector<TextBlock> blocks;
};

using CjkFontProvider = const CjkFont *(*)();
using FallbackFontProvider = const FallbackFont *(*)();

// One PDF file in the making; a fresh builder per generate call.
class PdfBuilder final {
public:
    PdfBuilder(PdfSettings settings, CjkFontProvider cjkFontProvider,
               FallbackFontProvider fallbackFontProvider = nullptr);

    QByteArray build(const DocxDocument &document);

    // Lays the paragraphs out line by line and breaks pages by the heights
    // the lines are drawn with, splitting paragraphs where a page ends.
    std::vector<PdfPage> paginateDocument(const DocxDocument &document);
    QByteArray buildContentStream(const PdfPage &page) const;

    double estimateTextWidth(QStringView text, double size, int font) const;
    std::vector<TextLine> wrapTextSegments(const std::vector<TextSegment> &segments, double size);
    int getFontSizeForStyle(DocxParagraphStyle style) const;

    double contentWidth() const;

private:
    struct ListState {
        std::map<QString, int> counters;
        std::optional<DocxParagraphStyle> previous;
    };
    struct Piece {
        qsizetype begin;
        qsizetype length;
        double width;
    };

    const CjkFont *cjkFont() const;
    const FallbackFont *fallbackFont() const;
    struct CjkGlyph {
        std::uint32_t glyph;
        int advance;
        // A glyph of the fallback face rather than of the CJK font.
        bool fallback = false;
    };
    // Glyph 0 when the standard fonts show the character or neither the CJK
    // font nor the fallback face has a glyph for it.
    CjkGlyph cjkGlyphAt(QStringView text, qsizetype at, qsizetype &units) const;
    std::uint16_t cidOf(std::uint32_t glyph) const;
    void fillUnitWidths(QStringView text, double size, int font);
    double stretchWidth(QStringView word, qsizetype begin, qsizetype end, double size, int font) const;
    std::vector<Piece> piecesOf(QStringView word, double size, int font) const;
    // spaceAllowed is false for a word that touches the run before it in
    // Chinese text, which gets no space in front.
    void placeWord(std::vector<TextLine> &lines, TextLine &current, double &lineWidth, const QString &word,
                   double wordWidth, double spaceWidth, bool spaceAllowed, const TextSegment &segment, double size);

    QString markerFor(const DocxParagraph &paragraph, ListState &state) const;
    std::vector<TextSegment> segmentsOf(const DocxParagraph &paragraph, const QString &marker) const;
    bool fitsOnPage(double y, double size) const;

    void writeSegment(std::string &out, const TextSegment &segment, double size, const std::string &sizeText) const;
    struct CjkGlyphSet {
        std::vector<std::uint32_t> glyphs; // sorted
        std::unordered_map<std::uint32_t, QString> unicodeOfGlyph;
        std::vector<std::uint16_t> cidByGlyph;
        std::vector<std::uint32_t> fallbackGlyphs; // sorted
        std::unordered_map<std::uint32_t, QString> unicodeOfFallbackGlyph;
    };
    CjkGlyphSet collectCjkGlyphs(const DocxDocument &document) const;
    bool acceptCjkSubset(std::optional<CjkFontSubset> subset, bool &cidsChanged);
    std::vector<QByteArray> contentStreams(const std::vector<PdfPage> &pages) const;
    QByteArray writeFile(const DocxDocument &document, const std::vector<QByteArray> &streams);
    void writeBytes(const QByteArray &bytes);
    void writeObject(int number, const QByteArray &body);
    void writeStreamObject(int number, QByteArrayView dictionaryLines, const QByteArray &data);
    QByteArray pageBody(int pageIndex) const;
    QByteArray infoBody(const DocxDocument &document) const;
    void appendCjkFontObjects(int firstNumber);
    void appendFallbackFontObjects(int firstNumber);
    int fallbackFontObject() const;
    static QByteArray toUnicodeCMap(std::vector<std::pair<std::uint16_t, const QString *>> entries);

    PdfSettings m_settings;
    CjkFontProvider m_cjkFontProvider;
    FallbackFontProvider m_fallbackFontProvider;
    // Looked up when the first character needs it.
    mutable std::optional<const CjkFont *> m_cjkFont;
    mutable std::optional<const FallbackFont *> m_fallbackFont;
    mutable bool m_missingGlyphs = false; // text the standard fonts cannot show met no CJK font
    std::vector<double> m_unitWidths; // of the word being wrapped

    std::vector<std::uint32_t> m_cjkGlyphs;
    std::unordered_map<std::uint32_t, std::uint16_t> m_cidOfGlyph;
    std::vector<std::uint16_t> m_cidByGlyph; // 0: not in the subset
    std::unordered_map<std::uint32_t, QString> m_unicodeOfGlyph;
    QByteArray m_cffProgram;
    // Of the fallback face, by glyph id, which is also the CID.
    std::vector<std::uint32_t> m_fallbackGlyphs;
    std::unordered_map<std::uint32_t, QString> m_unicodeOfFallbackGlyph;
    QByteArray m_fallbackProgram;
    QByteArray m_cidRegistry;
    QByteArray m_cidOrdering;
    int m_cidSupplement = 0;
    int m_pageCount = 0;

    QByteArray m_output;
    std::vector<qsizetype> m_offsets;
};

} // namespace paperloom::pdf
