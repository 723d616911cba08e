#pragma once

// Day words in Chinese ("明天", "下周三", "月底", "12月20日", "2026-12-20"):
// the day they name, counted from the day they were said.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace cfcore {

// A local calendar day, at noon.
struct Day {
    std::tm tm{};
};

Day localDayOf(std::int64_t epochMs);
// "2026-12-20".
std::string isoDate(const Day& day);

bool endsWith(std::u32string_view text, std::u32string_view suffix);
// A digit, a Chinese numeral (两 among them) or 十.
bool isNumeral(char32_t c);

// A day named by the words that end `text`, dated from `today`; the length
// of those words.
std::optional<std::pair<Day, std::size_t>> dayEnding(std::u32string_view text, const Day& today);
// The longest day words that `text` starts with; their day and length.
std::optional<std::pair<Day, std::size_t>> dayStarting(std::u32string_view text, const Day& today);

} // namespace cfcore
