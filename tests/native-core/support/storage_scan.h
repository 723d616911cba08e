#pragma once

#include <string>
#include <vector>

namespace cfcore::test {

// Fails the test for every file below `folder` that holds one of `markers`
// in the clear.
void expectNoMarkerIn(const std::string& folder, const std::vector<std::string>& markers);

} // namespace cfcore::test
