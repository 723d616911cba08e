#pragma once

struct hb_blob_t;

namespace paperloom::pdf {

// A big-endian signed 16-bit field of an OpenType table, or `fallback`
// when the table is too short.
int readInt16(hb_blob_t *table, unsigned offset, int fallback);
// Font units as 1/1000 em, the unit of PDF glyph metrics.
int toThousandths(int units, unsigned unitsPerEm);

} // namespace paperloom::pdf
