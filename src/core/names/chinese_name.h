#pragma once

#include <optional>

#include <QString>

namespace cf {

struct ChineseNameParts {
    std::optional<QString> surname;  // absent when the name is not split
    QString givenName;

    friend bool operator==(const ChineseNameParts&, const ChineseNameParts&) = default;
};

// Splits a Chinese personal name into surname and given name: compound
// surnames first, then single-character ones. Names with a separating dot
// and names that start with no known surname are not split. Counts code
// points; the name is not trimmed.
ChineseNameParts splitChineseName(const QString& name);

} // namespace cf
