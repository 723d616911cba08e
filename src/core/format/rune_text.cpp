#include "core/format/rune_text.h"

namespace cf {

namespace {

// UTF-16 units taken by the code point that starts at `index`.
qsizetype unitsAt(QStringView text, qsizetype index)
{
    const bool pair = index + 1 < text.size() && text[index].isHighSurrogate() && text[index + 1].isLowSurrogate();
    return pair ? 2 : 1;
}

} // namespace

qsizetype runeCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i += unitsAt(text, i))
        ++count;
    return count;
}

QString leftRunes(const QString& text, qsizetype maxRunes)
{
    qsizetype units = 0;
    for (qsizetype runes = 0; runes < maxRunes && units < text.size(); ++runes)
        units += unitsAt(text, units);
    return text.left(units);
}

} // namespace cf
