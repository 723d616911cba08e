/*
 * Finds a longest strictly increasing subsequence of the stored row numbers, skipping -1, in O(n
 * log n). tails holds, for each length, the position whose value ends such a run smallest;
 * previous links each position to the one before it.
 */
#include "platform/list/kept_rows.h"

#include <algorithm>
#include <iterator>

namespace cf {

std::vector<bool> keptRowsInOrder(const std::vector<qsizetype>& storedRows)
{
    std::vector<bool> marked(storedRows.size(), false);
    std::vector<std::size_t> tails;
    std::vector<qsizetype> previous(storedRows.size(), -1);
    for (std::size_t j = 0; j < storedRows.size(); ++j) {
        const qsizetype value = storedRows[j];
        if (value < 0)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), value,
                                         [&](std::size_t tail, qsizetype v) { return storedRows[tail] < v; });
        if (at != tails.begin())
            previous[j] = static_cast<qsizetype>(*std::prev(at));
        if (at == tails.end())
            tails.push_back(j);
        else
            *at = j;
    }
    // Walks back from the end of the longest run; e.g. 3, 0, 1, -1, 2 marks positions 1, 2 and 4.
    for (qsizetype j = tails.empty() ? -1 : static_cast<qsizetype>(tails.back()); j >= 0;
         j = previous[static_cast<std::size_t>(j)])
        marked[static_cast<std::size_t>(j)] = true;
    return marked;
}

} // namespace cf
