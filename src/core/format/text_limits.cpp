#include "core/format/text_limits.h"

namespace cf {

QString noteTooLongMessage()
{
    // 200'000 runes divided by 10'000 gives 20, the limit counted in 万.
    return QStringLiteral("纪要不能超过 %1 万字，请精简后再保存").arg(kNoteMaxRunes / 10'000);
}

} // namespace cf
