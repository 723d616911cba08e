/*
 * Reads the numbering part of a Word package into abstract list definitions and list instances,
 * then turns each numbered paragraph into the label it shows. The constructor calls read once,
 * which fills m_abstracts, m_lists and m_styleLinks. For each paragraph, next resolves its list to
 * an abstract definition, following at most one numbering-style link. It then picks the level,
 * advances that level's counter in m_counters and expands the level text's %1–%9 placeholders
 * through formattedNumber. Counters persist between calls, so paragraphs must be passed to next in
 * document order for the numbers to run as in the document.
 */
#include "materials/convert/docx_numbering.h"

#include <algorithm>

#include "materials/convert/office_package.h"
#include "materials/convert/xml_reader.h"

namespace cfcore::convert {

namespace {

// Far more lists than any document has; a crafted part cannot grow the
// tables without bound.
constexpr std::size_t kMaxListDefinitions = 10'000;
// A level's text is a few characters ("%1.%2)"); a longer one is no label.
constexpr std::size_t kMaxLevelTextBytes = 256;
// "aaaa…" beyond this many letters reads as a number.
constexpr std::int64_t kMaxLetterRepeats = 64;

// A counter value of at most nine digits, else `fallback`.
std::int64_t integerOr(const std::optional<std::string>& value, std::int64_t fallback)
{
    // More than nine digits falls back, which keeps the result below 10^9 so the loop cannot
    // overflow; a sign, space or any other non-digit also falls back, e.g. "-3" or " 7".
    if (!value || value->empty() || value->size() > 9)
        return fallback;
    std::int64_t number = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9')
            return fallback;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<int> levelIndexOf(const std::optional<std::string>& value)
{
    const int level = smallNumberOr(value, -1);
    // Levels outside 0..kLevels-1 (0..8) give nothing, so callers can index the nine-element level
    // arrays with the result directly.
    if (level < 0 || level >= DocxNumbering::kLevels)
        return std::nullopt;
    return level;
}

bool isOn(const std::optional<std::string>& value)
{
    // An element with no val attribute counts as on; only "0", "false" and "off" turn it off.
    return !value || (*value != "0" && *value != "false" && *value != "off");
}

void appendCodePoint(std::string& out, char32_t cp)
{
    // Encodes as UTF-8 in one to three bytes; every caller in this file passes code points below
    // 0x10000, from the enclosed and full-width ranges.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string letterNumber(std::int64_t value, char first)
{
    // Letters repeat once per round of 26: 1 -> "a", 26 -> "z", 27 -> "aa", 53 -> "aaa". Zero,
    // negatives and values needing more than kMaxLetterRepeats letters (above 1664) are shown in
    // decimal.
    if (value < 1 || (value - 1) / 26 + 1 > kMaxLetterRepeats)
        return std::to_string(value);
    return std::string(static_cast<std::size_t>((value - 1) / 26 + 1), static_cast<char>(first + (value - 1) % 26));
}

std::string romanNumber(std::int64_t value, bool upper)
{
    if (value < 1 || value > 3999)
        return std::to_string(value);
    // Largest value first, with the subtractive pairs as their own entries, so greedy subtraction
    // gives 1994 -> m, cm, xc, iv = "mcmxciv".
    static const std::pair<int, const char*> kNumerals[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                            {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                            {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                            {1, "i"}};
    std::string out;
    for (const auto& [amount, numeral] : kNumerals) {
        for (; value >= amount; value -= amount)
            out += numeral;
    }
    if (upper)
        std::transform(out.begin(), out.end(), out.begin(), [](char c) { return static_cast<char>(c - 'a' + 'A'); });
    return out;
}

const char* const kChineseDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// 12 -> "十二", 105 -> "一百零五", 2030 -> "二千零三十".
std::string chineseCounting(std::int64_t value)
{
    // The places run only up to 万, so negatives and values of 100000 or more fall back to decimal.
    if (value < 0 || value > 99'999)
        return std::to_string(value);
    if (value == 0)
        return kChineseDigits[0];
    static const char* const kUnits[] = {"", "十", "百", "千", "万"};
    std::string out;
    bool zeroPending = false;
    // Walks from the 万 place down. A run of zeros inside the number becomes a single 零 before the
    // next non-zero digit, and trailing zeros write nothing. For 105: 一百, then the zero tens sets
    // zeroPending, then 零五.
    for (int place = 4; place >= 0; --place) {
        std::int64_t power = 1;
        for (int i = 0; i < place; ++i)
            power *= 10;
        const auto digit = static_cast<std::size_t>(value / power % 10);
        if (digit == 0) {
            // Leading zeros set nothing because out is still empty.
            zeroPending = !out.empty();
            continue;
        }
        if (zeroPending)
            out += "零";
        zeroPending = false;
        // "十二", not "一十二".
        if (!(digit == 1 && place == 1 && out.empty()))
            out += kChineseDigits[digit];
        out += kUnits[place];
    }
    return out;
}

std::string ideographDigits(std::int64_t value)
{
    if (value < 0)
        return std::to_string(value);
    std::string out;
    // Digit by digit with 〇 for zero and no place units: 2030 -> 二〇三〇.
    for (const char c : std::to_string(value))
        out += kChineseDigits[c - '0'];
    return out;
}

// The value as the `count` characters from `first` on show it, from 1.
std::string enclosed(std::int64_t value, char32_t first, std::int64_t count)
{
    if (value < 1 || value > count)
        return std::to_string(value);
    std::string out;
    // value is within 1..count here, so the code point stays inside the run of count characters
    // from first; value 3 with U+2460 gives U+2462.
    appendCodePoint(out, first + static_cast<char32_t>(value - 1));
    return out;
}

std::string fromList(std::int64_t value, const char* const* names, std::int64_t count)
{
    if (value < 1 || value > count)
        return std::to_string(value);
    return names[value - 1];
}

std::string ordinal(std::int64_t value)
{
    // 11, 12 and 13, also as last two digits (111, 212), take "th" whatever their last digit is:
    // 12 -> "12th", 22 -> "22nd".
    const std::int64_t lastTwo = value % 100;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        switch (value % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return std::to_string(value) + suffix;
}

} // namespace

// Format names are compared in turn; "decimal" and every name not listed reach the final
// std::to_string.
std::string formattedNumber(std::int64_t value, std::string_view format)
{
    static const char* const kHeavenlyStems[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    static const char* const kEarthlyBranches[] = {"子", "丑", "寅", "卯", "辰", "巳",
                                                   "午", "未", "申", "酉", "戌", "亥"};
    if (format == "none")
        return {};
    if (format == "decimalZero")
        return value >= 0 && value < 10 ? "0" + std::to_string(value) : std::to_string(value);
    if (format == "lowerLetter")
        return letterNumber(value, 'a');
    if (format == "upperLetter")
        return letterNumber(value, 'A');
    if (format == "lowerRoman")
        return romanNumber(value, false);
    if (format == "upperRoman")
        return romanNumber(value, true);
    if (format == "chineseCounting" || format == "chineseCountingThousand" || format == "japaneseCounting"
        || format == "taiwaneseCounting")
        return chineseCounting(value);
    if (format == "ideographDigital" || format == "taiwaneseDigital" || format == "japaneseDigitalTenThousand")
        return ideographDigits(value);
    if (format == "ideographTraditional")
        return fromList(value, kHeavenlyStems, 10);
    if (format == "ideographZodiac")
        return fromList(value, kEarthlyBranches, 12);
    if (format == "decimalEnclosedCircle" || format == "decimalEnclosedCircleChinese")
        return enclosed(value, U'\u2460', 20);
    if (format == "decimalEnclosedFullstop")
        return enclosed(value, U'\u2488', 20);
    if (format == "decimalEnclosedParen")
        return enclosed(value, U'\u2474', 20);
    if (format == "decimalFullWidth" || format == "decimalFullWidth2") {
        if (value < 0)
            return std::to_string(value);
        std::string out;
        // Each ASCII digit maps to its full-width form at U+FF10 plus the digit.
        for (const char c : std::to_string(value))
            appendCodePoint(out, U'\uFF10' + static_cast<char32_t>(c - '0'));
        return out;
    }
    if (format == "ordinal")
        return ordinal(value);
    return std::to_string(value);
}

// A package without a numbering part leaves every map empty, so next returns nothing for any list.
DocxNumbering::DocxNumbering(OfficePackage& package)
{
    if (const std::optional<std::string> xml = package.part("word/numbering.xml"))
        read(*xml);
}

// Streams the XML once, holding pointers to the open abstract list, list instance and level; end
// tags clear them, so child elements only apply inside their parent. Pointers into the maps stay
// valid while entries are added, since std::map never moves its elements.
void DocxNumbering::read(std::string_view xml)
{
    using Event = XmlReader::Event;
    XmlReader reader(xml, "word/numbering.xml");
    AbstractList* abstract = nullptr;
    ListInstance* list = nullptr;
    // The level of the override being read; -1 outside one.
    int overrideLevel = -1;
    // The level being read, in its abstract list or in a list's override.
    std::optional<Level>* level = nullptr;
    for (Event event; (event = reader.next()) != Event::done;) {
        const std::string_view name = reader.name();
        if (event == Event::end) {
            if (name == "abstractNum")
                abstract = nullptr;
            else if (name == "num")
                list = nullptr;
            else if (name == "lvlOverride")
                overrideLevel = -1;
            else if (name == "lvl")
                level = nullptr;
            continue;
        }
        if (event != Event::start)
            continue;
        // A choice of newer formats comes with its fallback in a known one;
        // a level's properties and its runs' hold no numbering.
        if (name == "Choice" || name == "pPr" || name == "rPr") {
            reader.skipElement();
            continue;
        }
        if (name == "abstractNum") {
            abstract = nullptr;
            const std::optional<std::string> id = reader.attribute("abstractNumId");
            // Once the map holds kMaxListDefinitions entries, every further definition, even of an
            // existing id, is ignored: the pointer stays null and its children find nothing to
            // fill. A repeated abstractNumId below the limit keeps adding to the earlier entry.
            if (id && m_abstracts.size() < kMaxListDefinitions)
                abstract = &m_abstracts[*id];
        } else if (name == "num") {
            list = nullptr;
            const std::optional<std::string> id = reader.attribute("numId");
            if (id && m_lists.size() < kMaxListDefinitions)
                list = &(m_lists[*id] = ListInstance{});
        } else if (list && name == "abstractNumId") {
            list->abstractId = reader.attribute("val").value_or("");
        } else if (list && name == "lvlOverride") {
            // An ilvl outside 0..8 leaves -1, so that override's startOverride and lvl are
            // ignored.
            overrideLevel = levelIndexOf(reader.attribute("ilvl")).value_or(-1);
        } else if (list && overrideLevel >= 0 && name == "startOverride") {
            list->startOverrides[static_cast<std::size_t>(overrideLevel)] = integerOr(reader.attribute("val"), 1);
            // Any override makes the list count on counters of its own instead of sharing its
            // abstract list's; see next.
            list->overridden = true;
        } else if (name == "lvl") {
            level = nullptr;
            // A lvl inside a list's lvlOverride replaces that level for this list only; one
            // directly under an abstractNum defines the shared level; a lvl anywhere else gets no
            // target.
            if (list && overrideLevel >= 0) {
                level = &list->levelOverrides[static_cast<std::size_t>(overrideLevel)];
                list->overridden = true;
            } else if (abstract && !list) {
                if (const std::optional<int> index = levelIndexOf(reader.attribute("ilvl")))
                    level = &abstract->levels[static_cast<std::size_t>(*index)];
            }
            // Reset to defaults so a repeated lvl for the same index does not keep the earlier
            // one's properties.
            if (level)
                *level = Level{};
        } else if (level && *level) {
            Level& current = **level;
            const std::optional<std::string> value = reader.attribute("val");
            if (name == "start") {
                current.start = integerOr(value, 1);
            } else if (name == "numFmt") {
                current.format = value.value_or("decimal");
            } else if (name == "lvlText") {
                current.text = value.value_or("");
            } else if (name == "lvlRestart") {
                // The value is 1-based with 0 for never: clamped to 0..9, then shifted to
                // restartAfter in -1..8. Val 1 gives 0 (restart whenever level 0 is used), val 0
                // gives -1 (never), and no val gives kLevels-1.
                current.restartAfter = static_cast<int>(std::clamp<std::int64_t>(integerOr(value, kLevels), 0, kLevels)) - 1;
            } else if (name == "isLgl") {
                current.legal = isOn(value);
            } else if (name == "suff") {
                current.suffix = value.value_or("tab");
            } else if (name == "pStyle") {
                current.styleId = value.value_or("");
            }
        } else if (abstract && name == "styleLink") {
            abstract->styleLink = reader.attribute("val").value_or("");
        } else if (abstract && name == "numStyleLink") {
            abstract->numStyleLink = reader.attribute("val").value_or("");
        }
    }
    // Only abstract lists that define a style (styleLink without numStyleLink) are indexed;
    // try_emplace keeps the first per style name, in abstract-id key order.
    for (const auto& [id, abstractList] : m_abstracts) {
        if (!abstractList.styleLink.empty() && abstractList.numStyleLink.empty())
            m_styleLinks.try_emplace(abstractList.styleLink, &abstractList);
    }
}

const DocxNumbering::AbstractList* DocxNumbering::abstractOf(const ListInstance& list) const
{
    // An unknown abstractNumId gives null, so next returns no label.
    const auto found = m_abstracts.find(list.abstractId);
    if (found == m_abstracts.end())
        return nullptr;
    const AbstractList& abstract = found->second;
    if (abstract.numStyleLink.empty())
        return &abstract;
    // A list that takes its levels from a numbering style: the abstract
    // list that defines that style. One step only; that one is not linked.
    const auto linked = m_styleLinks.find(abstract.numStyleLink);
    // A style no abstract list defines falls back to the referring list itself.
    return linked != m_styleLinks.end() ? linked->second : &abstract;
}

const DocxNumbering::Level* DocxNumbering::levelOf(const ListInstance& list, const AbstractList& abstract,
                                                   int level) const
{
    const auto index = static_cast<std::size_t>(level);
    // A level override replaces the abstract level wholesale; with neither present the result is
    // null. Callers pass level in 0..8.
    const std::optional<Level>& found = list.levelOverrides[index] ? list.levelOverrides[index] : abstract.levels[index];
    return found ? &*found : nullptr;
}

std::int64_t DocxNumbering::startOf(const ListInstance& list, const Level* definition, int level) const
{
    // A startOverride wins over the level's own start; with no level definition counting starts at
    // 1.
    if (const std::optional<std::int64_t>& start = list.startOverrides[static_cast<std::size_t>(level)])
        return *start;
    return definition ? definition->start : 1;
}

std::optional<DocxNumbering::Label> DocxNumbering::next(const std::string& numId, std::optional<int> level,
                                                        const std::string& styleId)
{
    const auto listFound = m_lists.find(numId);
    if (listFound == m_lists.end())
        return std::nullopt;
    const ListInstance& list = listFound->second;
    const AbstractList* abstract = abstractOf(list);
    if (!abstract)
        return std::nullopt;
    // With no explicit level, the first abstract level whose pStyle equals styleId is taken, else
    // level 0; override levels are not searched.
    if (!level) {
        level = 0;
        for (int i = 0; i < kLevels; ++i) {
            const std::optional<Level>& candidate = abstract->levels[static_cast<std::size_t>(i)];
            if (!styleId.empty() && candidate && candidate->styleId == styleId) {
                level = i;
                break;
            }
        }
    }
    // An explicit level outside 0..8 gives nothing before any array is indexed.
    if (*level < 0 || *level >= kLevels)
        return std::nullopt;
    const Level* definition = levelOf(list, *abstract, *level);
    if (!definition)
        return std::nullopt;

    // Lists of one abstract list share counters keyed "abstract:<id>", so numbering continues from
    // one num to the next; an overridden list uses "num:<numId>" and runs its own sequence.
    Counters& counters = m_counters[list.overridden ? "num:" + numId : "abstract:" + list.abstractId];
    // Using a level resets each deeper level whose restartAfter is at or above it: all deeper ones
    // by default, never one at -1. A deeper level with no definition always restarts.
    for (int deeper = *level + 1; deeper < kLevels; ++deeper) {
        const Level* below = levelOf(list, *abstract, deeper);
        const int restartAfter = below ? below->restartAfter : kLevels - 1;
        if (*level <= restartAfter)
            counters.used[static_cast<std::size_t>(deeper)] = false;
    }
    const auto at = static_cast<std::size_t>(*level);
    // The first use after a reset shows the start value, later uses add one: with start 3 the
    // labels go 3, 4, 5, then back to 3 once a shallower level is used.
    counters.values[at] = counters.used[at] ? counters.values[at] + 1 : startOf(list, definition, *level);
    counters.used[at] = true;

    // Bullets still advance the counter above but carry no text.
    if (definition->format == "bullet")
        return Label{true, {}, *level};
    // Checked after counting, so the counter has already advanced when no label is returned.
    if (definition->text.size() > kMaxLevelTextBytes)
        return std::nullopt;
    std::string text;
    const std::string& pattern = definition->text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only % followed by 1–9 is a placeholder; %0, a trailing % and every other character are
        // copied as they are.
        if (pattern[i] != '%' || i + 1 >= pattern.size() || pattern[i + 1] < '1' || pattern[i + 1] > '9') {
            text += pattern[i];
            continue;
        }
        // %1 shows level 0 and %9 level 8. "%1.%2)" at level 1 with counters 2 and 3 gives "2.3)".
        const int shown = pattern[++i] - '1';
        const Level* shownLevel = levelOf(list, *abstract, shown);
        const auto shownAt = static_cast<std::size_t>(shown);
        // A level not yet used in the list shows its start.
        const std::int64_t value = counters.used[shownAt] ? counters.values[shownAt] : startOf(list, shownLevel, shown);
        // A legal level shows every number in decimal ("1.1", not "I.1").
        text += formattedNumber(value, !shownLevel || definition->legal ? std::string_view("decimal") : shownLevel->format);
    }
    // Any suffix but "nothing" adds one space, and only after non-empty text.
    if (!text.empty() && definition->suffix != "nothing")
        text += ' ';
    return Label{false, std::move(text), *level};
}

} // namespace cfcore::convert
