/*
 * Reads big-endian fields from OpenType table blobs and converts font units into the 1/1000 em
 * used by PDF metrics.
 */
#include "pdf/font_tables.h"

#include <cmath>
#include <cstdint>

#include <hb.h>

namespace paperloom::pdf {

int readInt16(hb_blob_t *table, unsigned offset, int fallback)
{
    unsigned length = 0;
    const char *data = hb_blob_get_data(table, &length);
    // A null or empty blob fails this same bounds check and returns the fallback.
    if (!data || offset + 2 > length)
        return fallback;
    return static_cast<std::int16_t>((static_cast<std::uint8_t>(data[offset]) << 8) | static_cast<std::uint8_t>(data[offset + 1]));
}

int toThousandths(int units, unsigned unitsPerEm)
{
    // Rounds to nearest: 1229 units at 2048 per em is 600.098, which gives 600.
    return static_cast<int>(std::lround(units * 1000.0 / unitsPerEm));
}

} // namespace paperloom::pdf
