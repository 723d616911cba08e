#include "support/storage_scan.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/backup_fixtures.h"

namespace cfcore::test {

void expectNoMarkerIn(const std::string& folder, const std::vector<std::string>& markers)
{
    for (const auto& [name, bytes] : treeOf(folder)) {
        for (const std::string& marker : markers) {
            const bool found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) != bytes.end();
            EXPECT_FALSE(found) << "\"" << marker << "\" is readable in " << name;
        }
    }
}

} // namespace cfcore::test
