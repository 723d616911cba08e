/*
 * Builds the WordprocessingML styles part as indented text. generate writes the XML declaration
 * and the root element, then the document defaults from the caller's font and size, then one
 * paragraph style for each row of a fixed static table, in table order. Each row (StyleBlock)
 * holds raw property elements that writeStyle copies in verbatim, so they must already be valid,
 * escaped XML. Only the default font family goes through escaping. Every style except Normal is
 * based on Normal, and the five list styles carry numbering ids 1 to 5 at level 0.
 */
#include "xml_parts/styles_xml.h"

#include <array>
#include <initializer_list>

#include "xml_parts/xml_utils.h"

namespace paperloom::StylesXml {

using XmlUtils::appendLine;

namespace {

// One paragraph style. Its pointers are to string literals that live for the whole program, which
// is why the table can be static.
struct StyleBlock {
    const char16_t *styleId;
    const char16_t *name;
    // When true, a w:next element sends the paragraph that follows back to Normal.
    bool next;
    // Raw elements written inside w:pPr, in this order, before any numbering element.
    std::initializer_list<const char16_t *> paragraphProperties;
    // Raw elements written inside w:rPr, in this order.
    std::initializer_list<const char16_t *> runProperties;
    // Only a positive value adds a numPr, so a negative value also means no numbering.
    int numId; // 0: no numbering property
};

// Writes the run defaults (font for the ASCII and high-ANSI ranges, size for both normal and
// complex-script text) and the paragraph defaults (no space after, single line spacing of 240 with
// the auto rule). fontSize is written unchanged, so 22 gives an 11-point default.
void writeDocDefaults(QString &out, const QString &fontFamily, int fontSize)
{
    // The family is caller text placed inside attribute values, so it is escaped; a double quote
    // in it becomes &quot;.
    const QString font = XmlUtils::escape(fontFamily);
    const QString size = QString::number(fontSize);
    appendLine(out, 2, u"<w:docDefaults>");
    appendLine(out, 4, u"<w:rPrDefault>");
    appendLine(out, 6, u"<w:rPr>");
    appendLine(out, 8, QString(QStringLiteral("<w:rFonts w:ascii=\"") + font + QStringLiteral("\" w:hAnsi=\"") + font + QStringLiteral("\"/>")));
    appendLine(out, 8, QString(QStringLiteral("<w:sz w:val=\"") + size + QStringLiteral("\"/>")));
    appendLine(out, 8, QString(QStringLiteral("<w:szCs w:val=\"") + size + QStringLiteral("\"/>")));
    appendLine(out, 6, u"</w:rPr>");
    appendLine(out, 4, u"</w:rPrDefault>");
    appendLine(out, 4, u"<w:pPrDefault>");
    appendLine(out, 6, u"<w:pPr>");
    appendLine(out, 8, u"<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>");
    appendLine(out, 6, u"</w:pPr>");
    appendLine(out, 4, u"</w:pPrDefault>");
    appendLine(out, 2, u"</w:docDefaults>");
}

// Normal is marked as the default paragraph style and is based on nothing; every other style is
// based on Normal. The pPr block is written only when there are paragraph properties or a
// numbering id, and rPr only when there are run properties. The Normal row therefore gets just its
// name and qFormat.
void writeStyle(QString &out, const StyleBlock &style)
{
    // Id and name are written unescaped; they come only from the literal table in styleBlocks.
    const QString id = QString::fromUtf16(style.styleId);
    const bool isNormal = id == QLatin1String("Normal");
    appendLine(out, 2, QString(QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"") + id
                                  + (isNormal ? QStringLiteral("\" w:default=\"1\">") : QStringLiteral("\">"))));
    appendLine(out, 4, QString(QStringLiteral("<w:name w:val=\"") + QString::fromUtf16(style.name) + QStringLiteral("\"/>")));
    if (!isNormal)
        appendLine(out, 4, u"<w:basedOn w:val=\"Normal\"/>");
    if (style.next)
        appendLine(out, 4, u"<w:next w:val=\"Normal\"/>");
    appendLine(out, 4, u"<w:qFormat/>");
    // Example: ListBullet has no properties but numId 1, so it still gets a pPr that holds only a
    // numPr with ilvl 0 and numId 1.
    if (style.paragraphProperties.size() > 0 || style.numId > 0) {
        appendLine(out, 4, u"<w:pPr>");
        for (const char16_t *property : style.paragraphProperties)
            appendLine(out, 6, property);
        if (style.numId > 0) {
            appendLine(out, 6, u"<w:numPr>");
            appendLine(out, 8, u"<w:ilvl w:val=\"0\"/>");
            appendLine(out, 8, QString(QStringLiteral("<w:numId w:val=\"") + QString::number(style.numId) + QStringLiteral("\"/>")));
            appendLine(out, 6, u"</w:numPr>");
        }
        appendLine(out, 4, u"</w:pPr>");
    }
    if (style.runProperties.size() > 0) {
        appendLine(out, 4, u"<w:rPr>");
        for (const char16_t *property : style.runProperties)
            appendLine(out, 6, property);
        appendLine(out, 4, u"</w:rPr>");
    }
    appendLine(out, 2, u"</w:style>");
}

// The table is built once, on the first call. Row order is output order, and the declared size of
// 15 must match the row count.
const std::array<StyleBlock, 15> &styleBlocks()
{
    static const std::array<StyleBlock, 15> blocks{{
        {u"Normal", u"Normal", false, {}, {}, 0},
        {u"Heading1", u"heading 1", true,
         {u"<w:keepNext/>", u"<w:spacing w:before=\"480\" w:after=\"240\"/>", u"<w:outlineLvl w:val=\"0\"/>"},
         {u"<w:b/>", u"<w:sz w:val=\"48\"/>", u"<w:szCs w:val=\"48\"/>"}, 0},
        {u"Heading2", u"heading 2", true,
         {u"<w:keepNext/>", u"<w:spacing w:before=\"360\" w:after=\"200\"/>", u"<w:outlineLvl w:val=\"1\"/>"},
         {u"<w:b/>", u"<w:sz w:val=\"36\"/>", u"<w:szCs w:val=\"36\"/>"}, 0},
        {u"Heading3", u"heading 3", true,
         {u"<w:keepNext/>", u"<w:spacing w:before=\"280\" w:after=\"160\"/>", u"<w:outlineLvl w:val=\"2\"/>"},
         {u"<w:b/>", u"<w:sz w:val=\"28\"/>", u"<w:szCs w:val=\"28\"/>"}, 0},
        {u"Heading4", u"heading 4", true,
         {u"<w:keepNext/>", u"<w:spacing w:before=\"200\" w:after=\"120\"/>", u"<w:outlineLvl w:val=\"3\"/>"},
         {u"<w:b/>", u"<w:sz w:val=\"26\"/>", u"<w:szCs w:val=\"26\"/>"}, 0},
        {u"Subtitle", u"Subtitle", true,
         {u"<w:spacing w:after=\"200\"/>"},
         {u"<w:i/>", u"<w:color w:val=\"5A5A5A\"/>", u"<w:sz w:val=\"28\"/>", u"<w:szCs w:val=\"28\"/>"}, 0},
        {u"Caption", u"Caption", false,
         {u"<w:spacing w:before=\"120\" w:after=\"120\"/>"},
         {u"<w:color w:val=\"595959\"/>", u"<w:sz w:val=\"20\"/>", u"<w:szCs w:val=\"20\"/>"}, 0},
        {u"Quote", u"Quote", true,
         {u"<w:spacing w:before=\"200\" w:after=\"200\"/>", u"<w:ind w:left=\"720\" w:right=\"720\"/>"},
         {u"<w:i/>", u"<w:color w:val=\"404040\"/>"}, 0},
        {u"CodeBlock", u"Code Block", false,
         {u"<w:spacing w:before=\"120\" w:after=\"120\"/>", u"<w:ind w:left=\"360\" w:right=\"360\"/>",
          u"<w:shd w:val=\"clear\" w:fill=\"F5F5F5\"/>"},
         {u"<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>", u"<w:sz w:val=\"20\"/>",
          u"<w:szCs w:val=\"20\"/>"}, 0},
        {u"Footnote", u"Footnote Text", false,
         {u"<w:spacing w:after=\"60\"/>"},
         {u"<w:sz w:val=\"18\"/>", u"<w:szCs w:val=\"18\"/>", u"<w:color w:val=\"666666\"/>"}, 0},
        {u"ListBullet", u"List Bullet", false, {}, {}, 1},
        {u"ListNumber", u"List Number", false, {}, {}, 2},
        {u"ListDash", u"List Dash", false, {}, {}, 3},
        {u"ListNumberAlpha", u"List Number Alpha", false, {}, {}, 4},
        {u"ListNumberRoman", u"List Number Roman", false, {}, {}, 5},
    }};
    return blocks;
}

} // namespace

// The root declares only the w namespace, which covers every prefix the defaults and the table
// rows use.
QString generate(const QString &fontFamily, int fontSize)
{
    QString out;
    appendLine(out, 0, u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    appendLine(out, 0, u"<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">");
    writeDocDefaults(out, fontFamily, fontSize);
    for (const StyleBlock &style : styleBlocks())
        writeStyle(out, style);
    appendLine(out, 0, u"</w:styles>");
    return out;
}

} // namespace paperloom::StylesXml
