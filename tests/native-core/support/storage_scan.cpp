#include "support/storage_scan.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/backup_fixtures.h"

namespace cfcore::test {

void expectNoMarkerIn(const std::string& folder, const std::vector<std::string>& markers)
{
    for (const auto& [name, bytes] : treeOf(folder)) {
        for (const std::string& marker : markers) {
            // As bytes: a char of a UTF-8 text would never equal its unsigned
            // byte in the file.
            const Bytes wanted(marker.begin(), marker.end());
            const bool found = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
            EXPECT_FALSE(found) << "\"" << marker << "\" is readable in " << name;
        }
    }
}

} // namespace cfcore::test
