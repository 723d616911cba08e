#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cfcore::convert {

class OfficePackage;

// The list numbering a Word document declares in its numbering part, and
// the labels its numbered paragraphs show ("1.", "(a)", "一、", "2.3)"),
// counted in document order as Word counts them.
class DocxNumbering final {
public:
    static constexpr int kLevels = 9;

    explicit DocxNumbering(OfficePackage& package);

    // What a paragraph of list `numId` at `level` shows before its text.
    struct Label {
        bool bullet = false;
        // With its separator ("1. "); empty for a level that shows nothing.
        std::string text;
        int level = 0;
    };
    // Counts the paragraph. Nothing when the document does not define the
    // list or the level. `level` unknown: the level tied to `styleId`, else
    // the first.
    std::optional<Label> next(const std::string& numId, std::optional<int> level, const std::string& styleId);

private:
    struct Level {
        std::string format = "decimal";
        std::string text;
        std::int64_t start = 1;
        // Restarts when a level up to this one (0-based) is used: any
        // higher level by default, none at -1.
        int restartAfter = kLevels - 1;
        bool legal = false;
        std::string suffix = "tab";
        std::string styleId;
    };
    struct AbstractList {
        std::array<std::optional<Level>, kLevels> levels;
        std::string styleLink;
        std::string numStyleLink;
    };
    struct ListInstance {
        std::string abstractId;
        std::array<std::optional<std::int64_t>, kLevels> startOverrides;
        std::array<std::optional<Level>, kLevels> levelOverrides;
        bool overridden = false;
    };
    struct Counters {
        std::array<std::int64_t, kLevels> values{};
        std::array<bool, kLevels> used{};
    };

    void read(std::string_view xml);
    const AbstractList* abstractOf(const ListInstance& list) const;
    const Level* levelOf(const ListInstance& list, const AbstractList& abstract, int level) const;
    std::int64_t startOf(const ListInstance& list, const Level* definition, int level) const;

    std::map<std::string, AbstractList> m_abstracts;
    std::map<std::string, ListInstance> m_lists;
    // The abstract lists that define a numbering style, by that style.
    std::map<std::string, const AbstractList*> m_styleLinks;
    // Lists of one abstract definition count on together; one that
    // overrides its start counts on its own.
    std::map<std::string, Counters> m_counters;
};

// A counter value in a Word number format ("lowerRoman" 4 -> "iv",
// "chineseCounting" 12 -> "十二"); decimal for formats it does not know
// and for values a format cannot show.
std::string formattedNumber(std::int64_t value, std::string_view format);

} // namespace cfcore::convert
