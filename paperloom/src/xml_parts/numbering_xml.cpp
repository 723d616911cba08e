/*
 * Writes the numbering part with five fixed list definitions, each with nine levels: 0 bullets "•"
 * in Symbol, 1 decimal "1.", 2 dash bullets in Courier New, 3 lower letters "a)", 4 upper Roman
 * "I.". Each numId from 1 to 5 points at abstract id numId − 1, so a paragraph picks its list kind
 * by numId alone. Reordering the calls in generate changes which numId means which kind.
 */
#include "xml_parts/numbering_xml.h"

#include "xml_parts/xml_utils.h"

namespace paperloom::NumberingXml {

using XmlUtils::appendLine;

namespace {

constexpr int kLevels = 9;

QString attributeLine(const char *element, const QString &value)
{
    // The value is inserted as given, so callers escape text that may need it, as writeLevel does
    // for the level text.
    return QStringLiteral("<%1 w:val=\"%2\"/>").arg(QLatin1String(element), value);
}

// One level of an abstract numbering; symbolFont is empty for counted kinds.
void writeLevel(QString &out, int level, const QString &numFmt, const QString &levelText, const QString &symbolFont)
{
    appendLine(out, 4, QStringLiteral("<w:lvl w:ilvl=\"%1\">").arg(level));
    appendLine(out, 6, u"<w:start w:val=\"1\"/>");
    appendLine(out, 6, attributeLine("w:numFmt", numFmt));
    appendLine(out, 6, attributeLine("w:lvlText", XmlUtils::escape(levelText)));
    appendLine(out, 6, u"<w:lvlJc w:val=\"left\"/>");
    appendLine(out, 6, u"<w:pPr>");
    // Each level indents 360 twips more, with a 360 hanging indent for the marker: level 0 sits at
    // 720, level 2 at 1440.
    appendLine(out, 8, QStringLiteral("<w:ind w:left=\"%1\" w:hanging=\"360\"/>").arg(720 + 360 * level));
    appendLine(out, 6, u"</w:pPr>");
    // Bullets name their font so the symbol character is taken from it; counted kinds pass an
    // empty font and add no run properties.
    if (!symbolFont.isEmpty()) {
        appendLine(out, 6, u"<w:rPr>");
        appendLine(out, 8, QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" w:hint=\"default\"/>").arg(symbolFont));
        appendLine(out, 6, u"</w:rPr>");
    }
    appendLine(out, 4, u"</w:lvl>");
}

void writeNum(QString &out, int numId)
{
    appendLine(out, 2, QStringLiteral("<w:num w:numId=\"%1\">").arg(numId));
    // numId 3 maps to abstract id 2, the dash bullets.
    appendLine(out, 4, QStringLiteral("<w:abstractNumId w:val=\"%1\"/>").arg(numId - 1));
    appendLine(out, 2, u"</w:num>");
}

} // namespace

void writeAbstractNum(QString &out, int abstractNumId, const QString &symbol, const QString &symbolFont)
{
    appendLine(out, 2, QStringLiteral("<w:abstractNum w:abstractNumId=\"%1\">").arg(abstractNumId));
    for (int level = 0; level < kLevels; ++level)
        writeLevel(out, level, QStringLiteral("bullet"), symbol, symbolFont);
    appendLine(out, 2, u"</w:abstractNum>");
}

void writeAbstractNumDecimal(QString &out, int abstractNumId, const QString &numFmt, const QString &pattern)
{
    appendLine(out, 2, QStringLiteral("<w:abstractNum w:abstractNumId=\"%1\">").arg(abstractNumId));
    for (int level = 0; level < kLevels; ++level) {
        QString levelText = pattern;
        // "%1" becomes the placeholder for the level's own counter: at level 2 the pattern "%1."
        // becomes "%3.", since lvlText numbers levels from 1.
        levelText.replace(QLatin1String("%1"), QStringLiteral("%") + QString::number(level + 1));
        writeLevel(out, level, numFmt, levelText, QString());
    }
    appendLine(out, 2, u"</w:abstractNum>");
}

QString generate()
{
    QString out;
    appendLine(out, 0, u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    appendLine(out, 0, u"<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">");
    writeAbstractNum(out, 0, QStringLiteral("\u2022"), QStringLiteral("Symbol"));
    writeAbstractNumDecimal(out, 1, QStringLiteral("decimal"), QStringLiteral("%1."));
    writeAbstractNum(out, 2, QStringLiteral("-"), QStringLiteral("Courier New"));
    writeAbstractNumDecimal(out, 3, QStringLiteral("lowerLetter"), QStringLiteral("%1)"));
    writeAbstractNumDecimal(out, 4, QStringLiteral("upperRoman"), QStringLiteral("%1."));
    for (int numId = 1; numId <= 5; ++numId)
        writeNum(out, numId);
    appendLine(out, 0, u"</w:numbering>");
    return out;
}

} // namespace paperloom::NumberingXml
