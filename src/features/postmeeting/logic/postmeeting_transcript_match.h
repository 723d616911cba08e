#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "native/generated/core_types.h"

namespace cf {

// Occurrences of `find` in `text` as the core's replace-all counts them:
// plain text, case-sensitive, left to right, each search going on after
// the previous match, so matches never overlap. 0 for an empty find, and
// for one holding half a surrogate pair, which the core never matches.
qsizetype transcriptMatchCount(QStringView text, QStringView find);
// The sum over the segments; matches never cross a segment's end.
qsizetype transcriptMatchCount(const QList<TranscriptSegment>& segments, QStringView find);

} // namespace cf
