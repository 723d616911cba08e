/*
 * Picks the terms that recur in a text and returns them as weighted hotwords. The text is decoded
 * into code points with their byte offsets. Chinese terms are n-grams counted inside stretches
 * that are cut at non-Chinese characters, separating particles and stop phrases. Latin terms are
 * runs of ASCII letters and digits, joined by -, . or _, and grouped regardless of case.
 * Candidates from both are ranked by count, then first appearance, then length, cut to
 * kMaxExtractedHotwords, and weighted by how often they occur.
 */
#include "hotwords/hotword_extraction.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace cfcore {

namespace {

// Chinese n-grams span 2 to 6 code points; Latin tokens span 2 to 40 bytes.
constexpr std::size_t kMinGram = 2;
constexpr std::size_t kMaxGram = 6;
constexpr std::size_t kMinLatin = 2;
constexpr std::size_t kMaxLatin = 40;

// Words too common in any meeting to help recognition.
const std::unordered_set<std::string_view>& stopPhrases()
{
    // Entries are matched against UTF-8 slices of 2 or 3 code points (kMaxStopPhrase), so an entry
    // longer than 3 characters would never match.
    static const std::unordered_set<std::string_view> phrases = {
        "我们",   "你们",   "他们",   "她们", "咱们", "大家", "自己", "这个", "那个", "这些",   "那些", "这样", "那样",
        "这里",   "那里",   "然后",   "一个", "就是", "没有", "什么", "可以", "因为", "所以",   "但是", "如果", "还是",
        "已经",   "现在",   "还有",   "或者", "以及", "而且", "因此", "不是", "怎么", "为什么", "时候", "知道", "觉得",
        "应该",   "的话",   "其实",   "比较", "非常", "一下", "一些", "一起", "需要", "进行",   "今天", "明天", "昨天",
        "我觉得", "是不是", "有没有", "这边", "那边", "一点", "出来", "起来", "之后", "之前",   "以后", "不过", "只是",
        "然而",   "另外",   "通过",   "关于", "对于", "虽然", "而是", "总之", "问题",
    };
    return phrases;
}

// Pronouns, particles, measure words and the like: an n-gram of these
// alone is never a term.
const std::unordered_set<char32_t>& functionCharacters()
{
    // Only used to mark n-grams made of nothing but these characters; such n-grams are counted but
    // never returned.
    static const std::unordered_set<char32_t> characters = {
        U'的', U'了', U'是', U'在', U'和', U'与', U'及', U'或', U'也', U'都', U'就', U'还', U'又', U'很',
        U'不', U'没', U'有', U'我', U'你', U'他', U'她', U'它', U'们', U'这', U'那', U'个', U'一', U'上',
        U'下', U'把', U'被', U'给', U'对', U'从', U'向', U'到', U'以', U'之', U'而', U'吗', U'呢', U'吧',
        U'啊', U'呀', U'么', U'着', U'过', U'得', U'地', U'要', U'会', U'能', U'说', U'去', U'来', U'让',
        U'些', U'其', U'该', U'此', U'每', U'再', U'才', U'只', U'已', U'将', U'嗯', U'哦',
    };
    return characters;
}

// Particles that end a phrase rather than belong to a term: like the stop
// phrases, they separate the words around them.
bool isSeparatorParticle(char32_t c)
{
    // These split stretches outright, so they never occur inside a Chinese n-gram.
    switch (c) {
    case U'的':
    case U'吗':
    case U'呢':
    case U'吧':
    case U'啊':
    case U'呀':
    case U'么':
    case U'嗯':
    case U'哦':
        return true;
    default:
        return false;
    }
}

bool isChinese(char32_t c)
{
    // CJK Unified Ideographs and Extension A only; any other character, including Chinese
    // punctuation, ends a stretch.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

bool isAsciiAlnum(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// `offset` and `length` are in bytes of the source text.
struct CodePoint {
    char32_t value = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Invalid UTF-8 decodes to U+FFFD one byte at a time, which separates words.
std::vector<CodePoint> decode(std::string_view text)
{
    std::vector<CodePoint> points;
    points.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4. A continuation byte or a byte of 0xF8 and above gives 0, which is invalid.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        // E4 B8 AD, for example, decodes to 0x4E2D: 0x4, then 0x38, then 0x2D, each added as 6
        // more bits.
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        // After an invalid sequence, decoding resumes at the very next byte, so one bad byte costs
        // only itself.
        if (!valid) {
            points.push_back({0xFFFD, i, 1});
            ++i;
            continue;
        }
        points.push_back({value, i, length});
        i += length;
    }
    return points;
}

// `count` counts every occurrence. `firstOffset` is the byte offset of the first occurrence, and
// `functionOnly` is set once, on that first occurrence.
struct Candidate {
    std::string word;
    std::size_t count = 0;
    std::size_t firstOffset = 0;
    std::size_t length = 0; // in code points
    bool functionOnly = false;
};

constexpr std::size_t kMaxStopPhrase = 3;

std::string_view slice(std::string_view text, const std::vector<CodePoint>& points, std::size_t from, std::size_t n)
{
    // Spans from the start of the first point to the end of the last; needs from + n <=
    // points.size().
    const CodePoint& last = points[from + n - 1];
    return text.substr(points[from].offset, last.offset + last.length - points[from].offset);
}

// The stretches of Chinese characters between everything that is not a
// term: other characters, separating particles and stop phrases (the
// longest first). Each as [from, to) into `points`.
std::vector<std::pair<std::size_t, std::size_t>> wordStretches(std::string_view text,
                                                               const std::vector<CodePoint>& points)
{
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    std::size_t from = 0;
    std::size_t i = 0;
    // Records [from, at) when it is non-empty, then resumes both the stretch and the scan at
    // `resume`.
    const auto cut = [&](std::size_t at, std::size_t resume) {
        if (at > from)
            stretches.emplace_back(from, at);
        from = resume;
        i = resume;
    };
    while (i < points.size()) {
        if (!isChinese(points[i].value) || isSeparatorParticle(points[i].value)) {
            cut(i, i + 1);
            continue;
        }
        std::size_t stop = 0;
        // Tries 3 code points before 2, so the longest stop phrase at i is the one cut out.
        for (std::size_t n = kMaxStopPhrase; n >= 2 && stop == 0; --n) {
            if (i + n <= points.size() && stopPhrases().count(slice(text, points, i, n)))
                stop = n;
        }
        if (stop > 0) {
            cut(i, i + stop);
            continue;
        }
        ++i;
    }
    // Flushes the stretch still open at the end of the text.
    cut(points.size(), points.size());
    return stretches;
}

bool onlyFunctionCharacters(const std::vector<CodePoint>& points, std::size_t from, std::size_t n)
{
    const auto& function = functionCharacters();
    for (std::size_t k = from; k < from + n; ++k) {
        if (!function.count(points[k].value))
            return false;
    }
    return true;
}

std::vector<Candidate> chineseTerms(std::string_view text, const std::vector<CodePoint>& points)
{
    // One character longer than a term, so that a longer repeated phrase
    // does not leave its six-character pieces behind as terms.
    constexpr std::size_t kLongestCounted = kMaxGram + 1;
    // Keys are views into `text`, which must outlive the map. try_emplace keeps the first
    // occurrence's offset.
    std::unordered_map<std::string_view, Candidate> grams;
    for (const auto& [from, to] : wordStretches(text, points)) {
        for (std::size_t i = from; i < to; ++i) {
            // Overlapping occurrences each count, and no n-gram crosses a cut.
            for (std::size_t n = kMinGram; n <= kLongestCounted && i + n <= to; ++n) {
                const std::string_view word = slice(text, points, i, n);
                auto [it, added] = grams.try_emplace(word, Candidate{std::string(word), 0, points[i].offset, n});
                if (added)
                    it->second.functionOnly = onlyFunctionCharacters(points, i, n);
                ++it->second.count;
            }
        }
    }

    // A shorter phrase that only ever occurs inside a longer one is part of it.
    std::unordered_map<std::string_view, std::size_t> containedCount;
    // For every gram seen at least twice, each shorter sub-gram of 2 or more code points records
    // the largest count of any gram that contains it.
    for (const auto& [word, gram] : grams) {
        if (gram.count < 2)
            continue;
        const std::vector<CodePoint> own = decode(word);
        for (std::size_t i = 0; i < own.size(); ++i) {
            for (std::size_t n = kMinGram; n < own.size() && i + n <= own.size(); ++n) {
                std::size_t& most = containedCount[word.substr(
                    own[i].offset, own[i + n - 1].offset + own[i + n - 1].length - own[i].offset)];
                most = std::max(most, gram.count);
            }
        }
    }
    std::vector<Candidate> terms;
    for (const auto& [word, gram] : grams) {
        // Single occurrences, function-only grams and the 7-grams are dropped here; the 7-grams
        // served only to suppress the 6-grams inside them.
        if (gram.count < 2 || gram.functionOnly || gram.length > kMaxGram)
            continue;
        const auto it = containedCount.find(word);
        // If 语音识别 occurs 3 times, always inside 语音识别率 (3 times), 3 >= 3 drops it; with one extra
        // lone occurrence its count of 4 keeps it.
        if (it != containedCount.end() && it->second >= gram.count)
            continue;
        terms.push_back(gram);
    }
    return terms;
}

// A token needs a letter and also a capital or a digit: API and v1.2 qualify, while meeting and 42
// do not.
bool qualifiesAsLatinTerm(std::string_view token)
{
    bool letter = false;
    bool capitalOrDigit = false;
    for (const char c : token) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        const bool digit = c >= '0' && c <= '9';
        letter = letter || upper || lower;
        capitalOrDigit = capitalOrDigit || upper || digit;
    }
    return letter && capitalOrDigit && token.size() >= kMinLatin && token.size() <= kMaxLatin;
}

std::vector<Candidate> latinTerms(std::string_view text, const std::vector<CodePoint>& points)
{
    std::unordered_map<std::string, Candidate> byFolded;
    std::size_t i = 0;
    while (i < points.size()) {
        if (!isAsciiAlnum(points[i].value)) {
            ++i;
            continue;
        }
        // A hyphen, dot or underscore between two letters or digits joins them (GPT-4o, v1.2).
        std::size_t end = i + 1;
        while (end < points.size()) {
            if (isAsciiAlnum(points[end].value)) {
                ++end;
                continue;
            }
            const char32_t joiner = points[end].value;
            // A joiner is taken only when an alphanumeric follows it, so v1.2. ends at v1.2.
            if ((joiner == U'-' || joiner == U'.' || joiner == U'_') && end + 1 < points.size()
                && isAsciiAlnum(points[end + 1].value)) {
                end += 2;
                continue;
            }
            break;
        }
        // The +1 holds because a token's last point is always a single ASCII byte.
        const std::string_view token = text.substr(points[i].offset, points[end - 1].offset + 1 - points[i].offset);
        std::string folded(token);
        // Only ASCII letters are folded, so GPT and gpt share one candidate and one count.
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        // Every spelling counts; the term is written as it first qualified.
        auto [it, added] = byFolded.try_emplace(folded, Candidate{std::string(), 0, points[i].offset, end - i, false});
        (void)added;
        ++it->second.count;
        // The word stays empty until some spelling qualifies: api then API gives API with a count
        // of 2. A token none of whose spellings qualify is dropped, even though firstOffset and
        // length still come from its first spelling.
        if (it->second.word.empty() && qualifiesAsLatinTerm(token))
            it->second.word = token;
        i = end;
    }
    std::vector<Candidate> terms;
    for (auto& [folded, candidate] : byFolded) {
        if (!candidate.word.empty())
            terms.push_back(std::move(candidate));
    }
    return terms;
}

std::int32_t weightOf(std::size_t count)
{
    // count + 1 clamped to 2..5: count 1 gives 2, count 2 gives 3, and 4 or more give 5.
    return static_cast<std::int32_t>(std::clamp<std::size_t>(count + 1, 2, 5));
}

} // namespace

std::vector<Hotword> extractHotwords(std::string_view text)
{
    const std::vector<CodePoint> points = decode(text);
    std::vector<Candidate> candidates = chineseTerms(text, points);
    for (Candidate& latin : latinTerms(text, points))
        candidates.push_back(std::move(latin));
    // More frequent first, then earlier, then longer. Two different candidates never share both an
    // offset and a length, so the order does not depend on map iteration.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.firstOffset != b.firstOffset)
            return a.firstOffset < b.firstOffset;
        return a.length > b.length;
    });
    if (candidates.size() > kMaxExtractedHotwords)
        candidates.resize(kMaxExtractedHotwords);
    std::vector<Hotword> hotwords;
    hotwords.reserve(candidates.size());
    for (const Candidate& c : candidates)
        hotwords.push_back({c.word, weightOf(c.count)});
    return hotwords;
}

} // namespace cfcore
