#pragma once

#include <vector>

#include <QtGlobal>

namespace cf {

// For each row of a new list, the stored row it stands for, or -1 for a
// row new to the list: marks the rows that keep their place, a longest run
// whose stored rows stay in the same order. A row that moved against the
// others is not marked; it goes and comes back where it now belongs.
std::vector<bool> keptRowsInOrder(const std::vector<qsizetype>& storedRows);

} // namespace cf
