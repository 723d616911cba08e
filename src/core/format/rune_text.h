#pragma once

#include <QString>
#include <QStringView>

namespace cf {

// Lengths of user text are counted in Unicode code points ("runes"): a
// surrogate pair counts once, an unpaired surrogate also once.
qsizetype runeCount(QStringView text);

// The first `maxRunes` code points of `text` (all of it when shorter); a
// surrogate pair is never split.
QString leftRunes(const QString& text, qsizetype maxRunes);

} // namespace cf
