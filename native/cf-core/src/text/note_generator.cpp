/*
 * Turns a meeting's transcript lines into a Markdown note with key points, decisions and numbered
 * to-dos, plus a suggested title. parse splits each decoded line into sentences that carry sorted
 * tokens and question, small-talk and placeholder flags. chooseDecisions picks the decision
 * sentences; choosePoints then ranks the distinct sentences with a TextRank graph plus content
 * weights and leaves out anything close to a decision; chooseActionItems reads owners, deadlines
 * and priorities from each sentence. generateMeetingNote runs these in that order and writes the
 * sections, and retitledNote and relabelledNote later edit such a note by relying on the exact
 * heading, point and to-do layout it writes.
 */
#include "text/note_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "text/date_words.h"
#include "text/note_text.h"
#include "text/simulated_transcript.h"

namespace cfcore {

namespace {

using Text = std::u32string;
using View = std::u32string_view;

// How many points and decisions a short or a detailed note lists, and the most to-dos any note
// gets.
constexpr std::size_t kPointsShort = 5;
constexpr std::size_t kPointsDetailed = 10;
constexpr std::size_t kDecisionsShort = 6;
constexpr std::size_t kDecisionsDetailed = 15;
constexpr std::size_t kMaxActionItems = 30;
// Content code points (blanks and punctuation not counted) a sentence needs before it can become a
// point or a decision.
constexpr std::size_t kMinPointLength = 8;
constexpr std::size_t kMinDecisionLength = 8;
// kTitleLength is the longest title in code points, as cutTitle counts them. kNeighbours is how
// many of its strongest links each sentence keeps in the ranking graph.
constexpr std::size_t kTitleLength = 20;
constexpr std::size_t kNeighbours = 40;
// A token in at most this many sentences links all of them.
constexpr std::size_t kRareToken = 40;
// TextRank runs a fixed 30 rounds. With damping 0.85, each round starts every score from 0.15.
constexpr int kRankIterations = 30;
constexpr double kDamping = 0.85;
// Owner and deadline of a to-do when none was found. The to-do section leaves out any detail equal
// to this.
constexpr char kUndecided[] = "待定";

bool isCjk(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0x20000 && c <= 0x2FA1F);
}

bool isAsciiWordChar(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool isSentenceEnd(char32_t c)
{
    return c == U'。' || c == U'！' || c == U'？' || c == U'!' || c == U'?' || c == U'；' || c == U';' || c == U'\n';
}

bool isClauseBreak(char32_t c)
{
    return c == U'，' || c == U',';
}

bool isPunctuation(char32_t c)
{
    // Every ASCII code point except a letter, digit or space counts, line breaks and tabs among
    // them. Beyond ASCII only the listed Chinese marks do.
    if (c < 0x80)
        return !isAsciiWordChar(c) && c != U' ';
    static constexpr View kMarks = U"，、：。！？；“”‘’（）《》〈〉【】「」『』…—·～";
    return kMarks.find(c) != View::npos;
}

std::size_t contentLength(View text)
{
    // Counts what is left once blanks and punctuation are skipped: “好的。” has 2.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char32_t c) { return !isBlank(c) && !isPunctuation(c); }));
}

bool startsWith(View text, View prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}


View trimPunctuation(View text)
{
    text = trimBlank(text);
    while (!text.empty() && (isPunctuation(text.back()) || isBlank(text.back())))
        text.remove_suffix(1);
    while (!text.empty() && (isPunctuation(text.front()) || isBlank(text.front())))
        text.remove_prefix(1);
    return text;
}

std::vector<View> splitClauses(View sentence)
{
    // Splits at each comma, with the end counting as one too, and keeps only clauses that have
    // something left after trimming: 好，，我们开始吧。 gives 好 and 我们开始吧. The clauses are views into
    // `sentence`, which chooseActionItems relies on to find each clause's offset.
    std::vector<View> clauses;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= sentence.size(); ++i) {
        if (i == sentence.size() || isClauseBreak(sentence[i])) {
            const View clause = trimPunctuation(sentence.substr(from, i - from));
            if (!clause.empty())
                clauses.push_back(clause);
            from = i + 1;
        }
    }
    return clauses;
}

// Character bigrams of the Chinese runs and the words of the Latin ones,
// each once: what two sentences share decides how alike they are.
std::vector<std::uint64_t> tokensOf(View text)
{
    std::vector<std::uint64_t> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isCjk(text[i])) {
            std::size_t end = i;
            while (end < text.size() && isCjk(text[end]))
                ++end;
            // A lone Chinese character is its own token. A longer run gives one token per adjacent
            // pair, the first character in the high 32 bits: 会议纪要 gives 会议, 议纪 and 纪要.
            if (end - i == 1)
                tokens.push_back(static_cast<std::uint64_t>(text[i]));
            for (std::size_t k = i; k + 1 < end; ++k)
                tokens.push_back((static_cast<std::uint64_t>(text[k]) << 32) | text[k + 1]);
            i = end;
        } else if (isAsciiWordChar(text[i])) {
            // A Latin word, dots included, is lowercased and hashed code point by code point. Bit
            // 63 keeps these tokens apart from the Chinese ones, which stay below 2^50 because no
            // code point isCjk accepts reaches 2^18.
            std::uint64_t hash = 1469598103934665603ULL;
            while (i < text.size() && (isAsciiWordChar(text[i]) || text[i] == U'.')) {
                char32_t c = text[i];
                if (c >= U'A' && c <= U'Z')
                    c += 32;
                hash = (hash ^ c) * 1099511628211ULL;
                ++i;
            }
            tokens.push_back(hash | (1ULL << 63));
        } else {
            ++i;
        }
    }
    // Sorted and unique, as sharedCount and containsAll need.
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

std::size_t sharedCount(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    // Walks both sorted lists at once and counts equal values, in time linear in their total
    // length.
    std::size_t shared = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    return shared;
}

// One saying the same as another: most of the shorter one's tokens are in
// the longer one.
bool nearlySame(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b, double threshold)
{
    // An empty token list matches only another empty one. Example: the shorter list has 10 tokens,
    // 7 are shared, and the threshold is 0.7; 7/10 = 0.7 passes.
    const std::size_t shorter = std::min(a.size(), b.size());
    if (shorter == 0)
        return a.size() == b.size();
    return static_cast<double>(sharedCount(a, b)) / static_cast<double>(shorter) >= threshold;
}

struct Sentence {
    // Index into request.lines and into Parsed::lineTexts.
    std::size_t line = 0;
    Text text;
    std::vector<std::uint64_t> tokens;
    // Set when the sentence ends in ? or ？, or in 吗 once marks are trimmed.
    bool question = false;
    // Greetings and the like ("好，人都到齐了，我们开始吧。"), or an import's
    // place holder: never a point or the title.
    bool smallTalk = false;
    // Set when the raw line starts with kSimulatedTranscriptMark.
    bool placeholder = false;
};

// --- Dates ---------------------------------------------------------------

struct Deadline {
    // Date as isoDate writes it.
    std::string date;
    // The expression with its "前" in the sentence, to be cut from the to-do.
    std::size_t from = 0;
    std::size_t to = 0;
};

std::optional<Deadline> deadlineIn(View sentence, const Day& today)
{
    // Each 前 is tried in turn, with an optional 之 before it, and the first one whose preceding
    // words end in day words wins. For 下周三前提交: 前 is at 3, the head is 下周三 with length 3, so from
    // is 0 and to is 4, just past 前.
    for (std::size_t at = sentence.find(U'前'); at != View::npos; at = sentence.find(U'前', at + 1)) {
        std::size_t end = at;
        if (end > 0 && sentence[end - 1] == U'之')
            --end;
        const View head = trimBlank(sentence.substr(0, end));
        if (const auto found = dayEnding(head, today))
            return Deadline{isoDate(found->first), head.size() - found->second, at + 1};
    }
    return std::nullopt;
}

// "截止下周三", "截止日期：12月20日", "截止到月底". Only in a to-do's own
// words: said in a meeting, "截止今天" as often tells how things stand.
std::optional<Deadline> cutoffIn(View sentence, const Day& today)
{
    const View cutoff = U"截止";
    for (std::size_t at = sentence.find(cutoff); at != View::npos; at = sentence.find(cutoff, at + 1)) {
        // An optional 日期 or 时间 is skipped, then blanks and joining words such as 到 or ：, and the
        // day words must start right there. `from` is the start of 截止, and `to` reaches past the
        // day and any 前 after it. For 截止到月底: the day starts at 3 and lasts 2, so from is 0 and to
        // is 5.
        std::size_t from = at + cutoff.size();
        for (const View noun : {View(U"日期"), View(U"时间")}) {
            if (startsWith(sentence.substr(from), noun)) {
                from += noun.size();
                break;
            }
        }
        while (from < sentence.size()
               && (isBlank(sentence[from]) || View(U"：:到至于为是").find(sentence[from]) != View::npos))
            ++from;
        if (const auto found = dayStarting(sentence.substr(from), today)) {
            std::size_t to = from + found->second;
            if (to < sentence.size() && sentence[to] == U'前')
                ++to;
            return Deadline{isoDate(found->first), at, to};
        }
    }
    return std::nullopt;
}

// --- Owners and priorities ----------------------------------------------

bool isNameLike(View text)
{
    // Two or three Chinese characters and nothing else.
    return text.size() >= 2 && text.size() <= 3 && std::all_of(text.begin(), text.end(), isCjk);
}

bool isPronoun(View text)
{
    for (const View pronoun : {View(U"你"), View(U"我"), View(U"他"), View(U"她"), View(U"我们"), View(U"你们"),
                               View(U"他们"), View(U"大家"), View(U"谁")}) {
        if (text == pronoun)
            return true;
    }
    return false;
}

struct OwnerMatch {
    Text owner;
    // The owner words in the clause ("由王强负责"), to be cut from the to-do.
    std::size_t from = 0;
    std::size_t to = 0;
};

std::optional<OwnerMatch> ownerIn(View clause, const std::set<Text>& knownNames)
{
    const View duty = U"负责";
    // Only the first 负责 in the clause is looked at.
    const std::size_t at = clause.find(duty);
    if (at == View::npos)
        return std::nullopt;
    // Looks for 由 with one to four code points between it and 负责. 由王强负责 gives 王强, and from 0 to 5
    // covers all five code points.
    const std::size_t by = clause.rfind(U'由', at);
    if (by != View::npos && at - by >= 2 && at - by <= 5)
        return OwnerMatch{Text(clause.substr(by + 1, at - by - 1)), by, at + duty.size()};
    // Otherwise the whole head counts when it is name-like or a pronoun. Failing that, the owner
    // is the first known name, in set order, that the head ends with.
    const View head = clause.substr(0, at);
    if (isNameLike(head) || isPronoun(head))
        return OwnerMatch{Text(head), 0, at + duty.size()};
    for (const Text& name : knownNames) {
        if (endsWith(head, name))
            return OwnerMatch{name, at - name.size(), at + duty.size()};
    }
    return std::nullopt;
}

std::string priorityIn(View sentence)
{
    // Only the first 优先级 counts. A level just before it (高优先级) wins; otherwise blanks, colons, 为
    // and 是 after it are skipped and the next code point is read. The result is empty when no
    // level is named.
    const View word = U"优先级";
    const std::size_t at = sentence.find(word);
    if (at == View::npos)
        return {};
    auto level = [](char32_t c) -> std::string {
        if (c == U'高')
            return "高";
        if (c == U'中')
            return "中";
        if (c == U'低')
            return "低";
        return {};
    };
    if (at > 0) {
        if (std::string named = level(sentence[at - 1]); !named.empty())
            return named;
    }
    std::size_t after = at + word.size();
    while (after < sentence.size()
           && (sentence[after] == U'：' || sentence[after] == U':' || sentence[after] == U'为'
               || sentence[after] == U'是' || isBlank(sentence[after])))
        ++after;
    return after < sentence.size() ? level(sentence[after]) : std::string();
}

bool isFiller(View clause)
{
    // Only a clause that is exactly one of these counts.
    for (const View filler : {View(U"好"), View(U"好的"), View(U"好吧"), View(U"嗯"), View(U"对"), View(U"行"),
                              View(U"可以"), View(U"没问题"), View(U"那"), View(U"那就这样"), View(U"另外"),
                              View(U"然后"), View(U"最后")}) {
        if (clause == filler)
            return true;
    }
    return false;
}

bool isOrdinal(View clause)
{
    // 第 followed only by numerals, as in 第二 or 第3.
    if (clause.size() < 2 || clause.front() != U'第')
        return false;
    return std::all_of(clause.begin() + 1, clause.end(), isNumeral);
}

// "我来写", "指标定义文档我写": the speaker takes the work on; "发给我",
// "我们" do not say so.
bool saysMine(View clause)
{
    // Example: 发给我 has 给 before 我 and is refused, 我们来做 has 们 after it, and 我来写 counts. A later 我
    // can still count when an earlier one does not.
    for (std::size_t at = clause.find(U'我'); at != View::npos; at = clause.find(U'我', at + 1)) {
        const bool plural = at + 1 < clause.size() && clause[at + 1] == U'们';
        const bool object = at > 0 && View(U"给跟和找问对向帮").find(clause[at - 1]) != View::npos;
        if (!plural && !object)
            return true;
    }
    return false;
}

View withoutDecisionLead(View text)
{
    // Longer leads are tried first, so 最后决定： is removed whole. A lead is removed only when a colon
    // follows it: 决定：下周上线 gives 下周上线, while 决定下周上线 stays as it is.
    for (const View lead : {View(U"最后决定"), View(U"决定"), View(U"确定"), View(U"结论")}) {
        if (startsWith(text, lead) && text.size() > lead.size()
            && (text[lead.size()] == U'：' || text[lead.size()] == U':'))
            return trimBlank(text.substr(lead.size() + 1));
    }
    return text;
}

bool decides(View sentence)
{
    for (const View word : {View(U"决定"), View(U"确定"), View(U"同意"), View(U"就这么定"), View(U"定下来"),
                            View(U"拍板"), View(U"达成一致")}) {
        // An occurrence right after 不 or 没 does not count, but a later one of the same word still
        // can. 不同意 alone is no decision.
        for (std::size_t at = sentence.find(word); at != View::npos; at = sentence.find(word, at + 1)) {
            const bool negated = at > 0 && (sentence[at - 1] == U'不' || sentence[at - 1] == U'没');
            if (!negated)
                return true;
        }
    }
    return false;
}

// --- Markdown -----------------------------------------------------------

// What the transcript says is text, never Markdown of its own.
std::string escapeMarkdown(View text)
{
    // A backslash goes before each listed Markdown mark, and line breaks become spaces so that a
    // point or to-do stays on one line. relabelledNote escapes names the same way so it can find
    // them again.
    Text out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c == U'\\' || c == U'*' || c == U'_' || c == U'[' || c == U']' || c == U'<' || c == U'>' || c == U'`'
            || c == U'#' || c == U'|')
            out.push_back(U'\\');
        out.push_back(c == U'\n' || c == U'\r' ? U' ' : c);
    }
    return encodeUtf8(out);
}

Text decodeLenient(const std::string& text)
{
    // When the bytes are not valid UTF-8, each ASCII byte is kept and every other byte becomes ?,
    // one per byte.
    if (std::optional<Text> decoded = decodeUtf8(text))
        return *decoded;
    Text ascii;
    for (const char c : text)
        ascii.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char32_t>(c) : U'?');
    return ascii;
}

// --- Small talk and content ----------------------------------------------

// Longest first, so that "我们开始吧" goes before "开始吧" can leave "我们".
constexpr View kGreetings[] = {
    U"今天就先到这里", U"今天就到这里", U"人都到齐了", U"谢谢大家", U"辛苦大家", U"我们开始吧", U"大家都到了",
    U"人到齐了", U"都到齐了", U"能听到吗", U"听得到吗", U"听得见吗", U"就到这里", U"稍等一下", U"不好意思",
    U"现在开始", U"那我们", U"大家好", U"各位好", U"你们好", U"早上好", U"上午好", U"下午好", U"晚上好",
    U"到齐了", U"开始吧", U"辛苦了", U"先这样", U"等一下", U"谢谢", U"你好", U"散会", U"稍等", U"我们",
    U"大家", U"各位", U"那", U"好", U"吧", U"了", U"啊", U"呢", U"嗯", U"喂", U"哈",
};

bool isSmallTalkClause(View clause)
{
    // Every occurrence of each greeting is erased in table order. The clause is small talk only
    // when some greeting was found and no content is left: 人都到齐了 erases to nothing and counts,
    // while 我们开始讨论 leaves 开始讨论 and does not.
    if (isFiller(clause))
        return true;
    Text rest(clause);
    bool greeted = false;
    for (const View greeting : kGreetings) {
        // The search resumes at the same place, because erasing closes the gap.
        for (std::size_t at = rest.find(greeting); at != Text::npos; at = rest.find(greeting, at)) {
            rest.erase(at, greeting.size());
            greeted = true;
        }
    }
    return greeted && contentLength(rest) == 0;
}

bool isSmallTalk(View sentence)
{
    const std::vector<View> clauses = splitClauses(trimPunctuation(sentence));
    return !clauses.empty() && std::all_of(clauses.begin(), clauses.end(), isSmallTalkClause);
}

// Digits, a share ("百分之五") or a counted amount ("三台", "两百块").
bool hasNumber(View text)
{
    static constexpr View kCounted = U"个台人天周月年点成倍万千百块元秒岁项次页条";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if ((c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９'))
            return true;
        // A numeral counts only before a counter such as 台 or 块. ASCII and full-width digits count
        // anywhere.
        if (isNumeral(c) && i + 1 < text.size() && kCounted.find(text[i + 1]) != View::npos)
            return true;
    }
    return text.find(U"百分之") != View::npos;
}

// What the meeting was about, as tokens: its agenda and materials, and
// each term on its own.
struct Topic {
    std::unordered_set<std::uint64_t> words;
    std::vector<std::vector<std::uint64_t>> terms;
};

Topic topicOf(const NoteRequest& request)
{
    Topic topic;
    Text text = request.agenda ? decodeLenient(*request.agenda) : Text();
    // The line break between agenda and materials ends any Chinese run, so no bigram spans the
    // two.
    text += U'\n';
    text += decodeLenient(request.materials);
    for (const std::uint64_t token : tokensOf(text))
        topic.words.insert(token);
    // Terms that give no tokens are dropped, so every entry in `terms` has at least one token.
    for (const std::string& term : request.terms) {
        std::vector<std::uint64_t> tokens = tokensOf(decodeLenient(term));
        if (!tokens.empty())
            topic.terms.push_back(std::move(tokens));
    }
    return topic;
}

bool containsAll(const std::vector<std::uint64_t>& sorted, const std::vector<std::uint64_t>& wanted)
{
    // `sorted` must be sorted, as Sentence::tokens is, for binary_search to work.
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](std::uint64_t token) { return std::binary_search(sorted.begin(), sorted.end(), token); });
}

// How much a sentence carries beyond how central it is: what it decides,
// who does what by when, numbers, the meeting's terms and agenda.
double contentWeight(const Sentence& sentence, const Topic& topic)
{
    // Example: a sentence that decides (0.6), names 负责 (0.5), has a number (0.3), holds one term
    // (0.5) and has half its tokens in the agenda or materials (min(1, 2·0.5) = 1) weighs 2.9.
    // Terms count at most 3 times, so the weight never exceeds 3.9.
    double weight = 0.0;
    const View text(sentence.text);
    if (decides(text))
        weight += 0.6;
    if (text.find(U"负责") != View::npos || text.find(U"截止") != View::npos)
        weight += 0.5;
    if (hasNumber(text))
        weight += 0.3;
    std::size_t terms = 0;
    for (const std::vector<std::uint64_t>& term : topic.terms) {
        if (terms == 3)
            break;
        if (containsAll(sentence.tokens, term))
            ++terms;
    }
    weight += 0.5 * static_cast<double>(terms);
    if (!topic.words.empty() && !sentence.tokens.empty()) {
        const auto onTopic = std::count_if(sentence.tokens.begin(), sentence.tokens.end(),
                                           [&](std::uint64_t token) { return topic.words.count(token) > 0; });
        weight += std::min(1.0, 2.0 * static_cast<double>(onTopic) / static_cast<double>(sentence.tokens.size()));
    }
    return weight;
}

bool isOpeningBracket(char32_t c)
{
    return View(U"（(〔【[「『《〈“‘").find(c) != View::npos;
}

bool isClosingBracket(char32_t c)
{
    return View(U"）)〕】]」』》〉”’").find(c) != View::npos;
}

bool isNumberPart(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９') || c == U'.' || c == U':' || c == U'%'
        || c == U'．' || c == U'：' || c == U'％';
}

// At most `limit` code points of `text`, cut where no bracket is open and
// not inside a number, at a clause break when one is far enough in; empty
// when no such place is.
Text cutTitle(View text, std::size_t limit)
{
    text = trimPunctuation(text);
    // Text within the limit is kept whole after trimming.
    if (text.size() <= limit)
        return Text(text);
    // Each p is a cut after p code points, and `depth` counts brackets opened before the cut. A
    // cut is skipped inside brackets or between two number parts, so 3.5 or 12:30 is never split.
    // `safe` is the last allowed cut, and `clauseBreak` the last one followed by a blank or mark.
    std::size_t safe = 0;
    std::size_t clauseBreak = 0;
    int depth = 0;
    for (std::size_t p = 1; p <= limit; ++p) {
        const char32_t before = text[p - 1];
        if (isOpeningBracket(before))
            ++depth;
        else if (isClosingBracket(before) && depth > 0)
            --depth;
        if (depth > 0 || (isNumberPart(before) && isNumberPart(text[p])))
            continue;
        safe = p;
        if (isBlank(text[p]) || isPunctuation(text[p]))
            clauseBreak = p;
    }
    // With limit 20, a clause break at 10 or later is used. Otherwise the last allowed cut is
    // used, and that is 0, giving an empty title, when no cut was allowed.
    const std::size_t cut = clauseBreak >= limit / 2 ? clauseBreak : safe;
    return Text(trimPunctuation(text.substr(0, cut)));
}

std::string headingOf(View title)
{
    title = trimBlank(title);
    // retitledNote builds both the old and new headings with this function to find and replace the
    // note's first line.
    return "# 会议纪要：" + (title.empty() ? std::string("无标题会议") : escapeMarkdown(title));
}

// --- Ranking ------------------------------------------------------------

// TextRank over the distinct sentences; a sentence said again adds to the
// weight of its first saying. The graph's sentences are `sentences[ranked[u]]`,
// the scores in the order of `ranked`.
std::vector<double> rankSentences(const std::vector<Sentence>& sentences, const std::vector<std::size_t>& ranked)
{
    const std::size_t n = ranked.size();
    std::vector<double> scores(n, 1.0);
    // With fewer than two sentences, every score stays at 1.
    if (n < 2)
        return scores;

    // postings maps a token to the graph indices of its sentences, in increasing order. The
    // pointers kept in `sayings` stay valid as the map grows, because std::unordered_map keeps
    // references to its elements valid across rehashing.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> postings;
    // Each token of each sentence as its sentences' list and the sentence's
    // place in it, sentence after sentence (`firstSaying`): the lists are
    // looked up once, not again while the links are made.
    struct Saying {
        const std::vector<std::uint32_t>* list;
        std::size_t place;
    };
    std::vector<Saying> sayings;
    std::vector<std::size_t> firstSaying(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::uint64_t token : sentences[ranked[i]].tokens) {
            std::vector<std::uint32_t>& list = postings[token];
            sayings.push_back({&list, list.size()});
            list.push_back(static_cast<std::uint32_t>(i));
        }
        firstSaying[i + 1] = sayings.size();
    }
    // Tokens in a large share of the sentences ("我们", "这个") tell nothing
    // about what a sentence is about, and would make the graph dense.
    const std::size_t commonLimit = std::max<std::size_t>(kRareToken, n / 20);

    struct Edge {
        std::uint32_t to;
        float weight;
    };
    // Each sentence's strongest links, one sentence after the other in one
    // array (`firstEdge[i]` up to `firstEdge[i + 1]`): kept in a vector of
    // its own, each sentence kept the room of all its candidates after the
    // cut, and the graph was spread over many times the memory it needs.
    std::vector<Edge> edges;
    std::vector<std::size_t> firstEdge(n + 1, 0);
    std::vector<Edge> candidates;
    // `shared[j]` counts the tokens sentence i has in common with j. `touched` lists each j
    // counted, so only those entries are reset after each sentence.
    std::vector<std::uint32_t> shared(n, 0);
    std::vector<std::uint32_t> touched;
    std::vector<double> logLength(n);
    // log(1 + token count). The edge weight divides shared tokens by the sum of both values, so
    // long sentences do not win by length alone. A sentence without tokens shares none, so no
    // weight divides by zero.
    for (std::size_t i = 0; i < n; ++i)
        logLength[i] = std::log(1.0 + static_cast<double>(sentences[ranked[i]].tokens.size()));

    for (std::size_t i = 0; i < n; ++i) {
        touched.clear();
        for (std::size_t k = firstSaying[i]; k < firstSaying[i + 1]; ++k) {
            const std::vector<std::uint32_t>& list = *sayings[k].list;
            // A token in more sentences than commonLimit adds no link at all.
            if (list.size() > commonLimit)
                continue;
            // A token said in more than a few sentences links each of them
            // only to the sayings nearest in time: linked to all, a long
            // meeting's graph grew with the square of its length.
            auto from = list.begin();
            auto to = list.end();
            // Uses a window of 41 entries around the sentence's own place. In a list of 60 with
            // place 50, first is 30, clamped to 60 − 40 = 20, so entries 20 to 59 are used; at
            // place 10, entries 0 to 40 are used.
            if (list.size() > kRareToken) {
                const std::size_t place = sayings[k].place;
                const std::size_t first = place > kRareToken / 2 ? place - kRareToken / 2 : 0;
                from = list.begin() + static_cast<std::ptrdiff_t>(std::min(first, list.size() - kRareToken));
                to = from + static_cast<std::ptrdiff_t>(kRareToken + 1);
                if (to > list.end())
                    to = list.end();
            }
            for (auto j = from; j != to; ++j) {
                // A sentence is never linked to itself.
                if (*j == i)
                    continue;
                if (shared[*j]++ == 0)
                    touched.push_back(*j);
            }
        }
        candidates.clear();
        for (const std::uint32_t j : touched) {
            // Example: with 3 shared tokens and both sentences at 10 tokens, the weight is 3 /
            // (2·ln 11) ≈ 0.63.
            candidates.push_back({j, static_cast<float>(shared[j] / (logLength[i] + logLength[j]))});
            shared[j] = 0;
        }
        if (candidates.size() > kNeighbours) {
            // Keeps the 40 heaviest links, with ties going to the lower index, so the result does
            // not depend on the order of `touched`. Links are directed: i may keep j without j
            // keeping i.
            std::nth_element(candidates.begin(), candidates.begin() + kNeighbours, candidates.end(),
                             [](const Edge& a, const Edge& b) {
                                 return a.weight != b.weight ? a.weight > b.weight : a.to < b.to;
                             });
            candidates.resize(kNeighbours);
        }
        edges.insert(edges.end(), candidates.begin(), candidates.end());
        firstEdge[i + 1] = edges.size();
    }
    const auto edgesOf = [&](std::size_t i) {
        return std::span<const Edge>(edges.data() + firstEdge[i], firstEdge[i + 1] - firstEdge[i]);
    };

    // Total outgoing weight of each sentence; its score is split among its links in proportion to
    // this.
    std::vector<double> outWeight(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (const Edge& e : edgesOf(i))
            outWeight[i] += e.weight;
    }
    std::vector<double> next(n);
    for (int round = 0; round < kRankIterations; ++round) {
        // In each round, every sentence gets 0.15 plus 0.85 of each linking sentence's score,
        // weighted by that link's share of the linker's outgoing weight. A sentence with no links
        // passes nothing on.
        std::fill(next.begin(), next.end(), 1.0 - kDamping);
        for (std::size_t i = 0; i < n; ++i) {
            if (outWeight[i] <= 0.0)
                continue;
            const double share = kDamping * scores[i] / outWeight[i];
            for (const Edge& e : edgesOf(i))
                next[e.to] += share * e.weight;
        }
        scores.swap(next);
    }
    return scores;
}

// --- Assembly -----------------------------------------------------------

struct Parsed {
    std::vector<Text> lineTexts;
    std::vector<Sentence> sentences;
};

Parsed parse(const NoteRequest& request)
{
    Parsed parsed;
    parsed.lineTexts.reserve(request.lines.size());
    for (std::size_t line = 0; line < request.lines.size(); ++line) {
        // lineTexts keeps one decoded line per request line, so that Sentence::line indexes it and
        // addresseeOf can read the whole line.
        parsed.lineTexts.push_back(decodeLenient(request.lines[line].text));
        const Text& text = parsed.lineTexts.back();
        // Tested on the raw bytes, before decoding.
        const bool placeholderLine = request.lines[line].text.starts_with(kSimulatedTranscriptMark);
        std::size_t from = 0;
        // A piece ends with, and keeps, its end mark; the pass at i == size flushes a last piece
        // that has none. Pieces with fewer than 2 content code points are dropped: 好。我们看一下进度 keeps
        // only 我们看一下进度.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !isSentenceEnd(text[i]))
                continue;
            const std::size_t end = i < text.size() ? i + 1 : i;
            const View piece = trimBlank(View(text).substr(from, end - from));
            from = end;
            if (contentLength(piece) < 2)
                continue;
            Sentence sentence;
            sentence.line = line;
            sentence.text = Text(piece);
            sentence.question = piece.back() == U'？' || piece.back() == U'?' || endsWith(trimPunctuation(piece), U"吗");
            sentence.tokens = tokensOf(piece);
            sentence.placeholder = placeholderLine;
            sentence.smallTalk = isSmallTalk(piece);
            parsed.sentences.push_back(std::move(sentence));
        }
    }
    return parsed;
}

struct Points {
    // In the order they were said.
    std::vector<std::size_t> sentences;
    // The one that carries the most, for the title.
    std::optional<std::size_t> best;
};

// What the decisions section says is not said again among the points.
Points choosePoints(const std::vector<Sentence>& sentences, std::size_t count, const Topic& topic,
                    const std::vector<Text>& decisions)
{
    std::vector<std::vector<std::uint64_t>> decided;
    decided.reserve(decisions.size());
    for (const Text& decision : decisions)
        decided.push_back(tokensOf(decision));
    // Each distinct saying once, at its first place.
    std::vector<std::size_t> distinct;
    // Views into the sentences' own texts, which stay in place while this runs. Exact repeats keep
    // only their first index.
    std::unordered_set<View> seen;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (seen.insert(View(sentences[i].text)).second)
            distinct.push_back(i);
    }
    const auto unique = [&](std::size_t u) -> const Sentence& { return sentences[distinct[u]]; };
    // How central a sentence is counts as one sign among those of what it
    // carries: a plain ranking puts small talk said by everyone on top.
    std::vector<double> scores = rankSentences(sentences, distinct);
    // Scores are divided by the highest, so centrality adds at most 1 to the content weight. The
    // floor of 1e-9 keeps the division defined.
    const double top = scores.empty() ? 1.0 : std::max(1e-9, *std::max_element(scores.begin(), scores.end()));
    for (std::size_t u = 0; u < distinct.size(); ++u)
        scores[u] = scores[u] / top + contentWeight(unique(u), topic);

    std::vector<std::size_t> order(distinct.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // stable_sort leaves equal scores in spoken order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });

    std::vector<std::size_t> chosen;
    // Picks greedily, highest score first. Questions, small talk, placeholders and short sentences
    // are skipped, as is anything sharing 70% of the shorter token list with a chosen point or a
    // decision.
    for (const std::size_t u : order) {
        if (chosen.size() >= count)
            break;
        const Sentence& candidate = unique(u);
        if (candidate.question || candidate.smallTalk || candidate.placeholder
            || contentLength(candidate.text) < kMinPointLength)
            continue;
        const bool repeats = std::any_of(chosen.begin(), chosen.end(), [&](std::size_t c) {
            return nearlySame(unique(c).tokens, candidate.tokens, 0.7);
        });
        const bool isDecision = std::any_of(decided.begin(), decided.end(), [&](const std::vector<std::uint64_t>& d) {
            return nearlySame(d, candidate.tokens, 0.7);
        });
        if (!repeats && !isDecision)
            chosen.push_back(u);
    }
    Points points;
    // `best` is the highest-scored point. Sorting the distinct indices then gives spoken order,
    // because `distinct` grows with the sentence index.
    if (!chosen.empty())
        points.best = distinct[chosen.front()];
    std::sort(chosen.begin(), chosen.end());
    for (const std::size_t u : chosen)
        points.sentences.push_back(distinct[u]);
    return points;
}

std::vector<Text> chooseDecisions(const std::vector<Sentence>& sentences, std::size_t count)
{
    // Sentences are taken in spoken order until `count` decisions are found.
    std::vector<Text> decisions;
    std::vector<std::vector<std::uint64_t>> tokens;
    for (const Sentence& sentence : sentences) {
        if (decisions.size() >= count)
            break;
        if (sentence.question || sentence.placeholder || !decides(sentence.text))
            continue;
        View text = trimBlank(View(sentence.text));
        const std::vector<View> clauses = splitClauses(text);
        // "好，决定：…": the words after the lead are the decision.
        if (!clauses.empty() && isFiller(clauses.front()) && clauses.size() > 1)
            text = trimBlank(text.substr(text.find(clauses[1])));
        // Example: 好，决定：周五上线新版本给全部客户 loses 好 above and 决定： here, leaving 周五上线新版本给全部客户.
        text = withoutDecisionLead(text);
        if (contentLength(text) < kMinDecisionLength)
            continue;
        std::vector<std::uint64_t> own = tokensOf(text);
        // A decision sharing 70% of the shorter token list with an earlier one is dropped.
        const bool repeats = std::any_of(tokens.begin(), tokens.end(),
                                         [&](const std::vector<std::uint64_t>& t) { return nearlySame(t, own, 0.7); });
        if (repeats)
            continue;
        decisions.emplace_back(trimPunctuation(text));
        tokens.push_back(std::move(own));
    }
    return decisions;
}

std::set<Text> namesIn(const std::vector<Sentence>& sentences)
{
    std::set<Text> names;
    for (const Sentence& sentence : sentences) {
        for (const View clause : splitClauses(sentence.text)) {
            // Names come from clauses with 负责: the words after the nearest 由 before it, or else
            // all the words before it. Only two or three Chinese characters that are not a pronoun
            // are kept.
            const std::size_t at = clause.find(U"负责");
            if (at == View::npos)
                continue;
            const std::size_t by = clause.rfind(U'由', at);
            const View name = by != View::npos && at > by ? clause.substr(by + 1, at - by - 1) : clause.substr(0, at);
            if (isNameLike(name) && !isPronoun(name))
                names.insert(Text(name));
        }
    }
    return names;
}

// The person a line speaks to: its first clause when that is a name
// ("陈静，测试计划由你负责").
std::optional<Text> addresseeOf(View line, const std::set<Text>& names)
{
    const std::vector<View> clauses = splitClauses(line);
    // Reads the whole line, not only this sentence. The line needs a second clause, and its first
    // clause must be exactly a known name.
    if (clauses.size() < 2 || !names.count(Text(clauses.front())))
        return std::nullopt;
    return Text(clauses.front());
}

std::vector<NoteActionItem> chooseActionItems(const NoteRequest& request, const Parsed& parsed)
{
    // Day words are counted from the meeting's start.
    const Day today = localDayOf(request.meetingStartMs);
    // Known names are those found before 负责, plus every speaker name that looks like one.
    std::set<Text> names = namesIn(parsed.sentences);
    for (const NoteLine& line : request.lines) {
        const Text speaker = decodeLenient(line.speaker);
        if (isNameLike(speaker) && !isPronoun(speaker))
            names.insert(speaker);
    }
    std::vector<NoteActionItem> items;
    std::vector<std::pair<std::vector<std::uint64_t>, std::string>> taken;
    for (const Sentence& sentence : parsed.sentences) {
        if (items.size() >= kMaxActionItems)
            break;
        if (sentence.question)
            continue;
        // The offsets in `deadline` and the clauses below all refer to this trimmed view. The
        // clauses are views into it, so a clause's offset is its data pointer minus that of
        // `text`.
        const View text = withoutDecisionLead(trimBlank(View(sentence.text)));
        const std::optional<Deadline> deadline = deadlineIn(text, today);
        std::optional<OwnerMatch> owner;
        std::vector<Text> kept;
        const std::optional<Text> addressee = addresseeOf(parsed.lineTexts[sentence.line], names);
        for (const View clause : splitClauses(text)) {
            // Ordinals, fillers and a clause that only names the addressee say nothing about the
            // task.
            if (isOrdinal(clause) || isFiller(clause) || (addressee && clause == *addressee))
                continue;
            const std::size_t at = static_cast<std::size_t>(clause.data() - text.data());
            // When the deadline lies inside this clause and only a bare 完成, 做完 or 搞定 (or nothing)
            // remains without it, the clause is dropped. Otherwise it is kept as said, day words
            // included.
            if (deadline && deadline->from >= at && deadline->to <= at + clause.size()) {
                const Text without =
                    Text(clause.substr(0, deadline->from - at)) + Text(clause.substr(deadline->to - at));
                const View left = trimPunctuation(without);
                if (left.empty() || left == U"完成" || left == U"做完" || left == U"搞定")
                    continue;
            }
            // Only the first owner found counts. Its words are cut out, and what is left is kept
            // only with more than 3 content code points, so 导出功能的前端开发由王强负责 keeps 导出功能的前端开发.
            if (const std::optional<OwnerMatch> match = ownerIn(clause, names); match && !owner) {
                owner = match;
                const Text cut = Text(clause.substr(0, match->from)) + Text(clause.substr(match->to));
                const View rest = trimPunctuation(cut);
                // "这件事由李娜负责": the words left say nothing of their own.
                if (contentLength(rest) > 3)
                    kept.emplace_back(rest);
                continue;
            }
            kept.emplace_back(clause);
        }
        // A sentence with neither an owner nor a deadline is not a to-do.
        if (!owner && !deadline)
            continue;
        // Without an owner, a deadline is certain to exist here, since the check above skipped the
        // rest. Names are tried in set order.
        if (!owner) {
            // "李娜周五前给出": a name just before the day owns the to-do.
            const View head = text.substr(0, deadline->from);
            for (const Text& name : names) {
                if (endsWith(head, name)) {
                    owner = OwnerMatch{name, 0, 0};
                    break;
                }
            }
        }
        // Last, a clause in which the speaker takes on the work makes the speaker the owner.
        if (!owner && std::any_of(kept.begin(), kept.end(), [](const Text& clause) { return saysMine(clause); }))
            owner = OwnerMatch{U"我", 0, 0};

        Text itemText;
        for (const Text& part : kept) {
            if (!itemText.empty())
                itemText += U'，';
            itemText += part;
        }
        // When every clause was dropped, the whole trimmed sentence becomes the to-do's text.
        if (itemText.empty())
            itemText = Text(trimPunctuation(text));

        NoteActionItem item;
        item.text = encodeUtf8(itemText);
        if (owner) {
            // Pronouns are resolved: 你 becomes the line's addressee, 我 the line's speaker, and 我们
            // or 大家 becomes 全体. Any other pronoun, or an empty result, becomes 待定.
            Text who = owner->owner;
            if (who == U"你")
                who = addressee ? *addressee : Text();
            else if (who == U"我")
                who = decodeLenient(request.lines[sentence.line].speaker);
            else if (who == U"我们" || who == U"大家")
                who = U"全体";
            else if (isPronoun(who))
                who.clear();
            item.owner = who.empty() ? kUndecided : encodeUtf8(who);
        } else {
            item.owner = kUndecided;
        }
        item.deadline = deadline ? deadline->date : kUndecided;
        item.priority = priorityIn(text);

        std::vector<std::uint64_t> own = tokensOf(itemText);
        // A to-do is dropped when an earlier one has the same owner and shares 60% of the shorter
        // token list.
        const bool repeats = std::any_of(taken.begin(), taken.end(), [&](const auto& t) {
            return t.second == item.owner && nearlySame(t.first, own, 0.6);
        });
        if (repeats)
            continue;
        taken.emplace_back(std::move(own), item.owner);
        items.push_back(std::move(item));
    }
    return items;
}

std::string suggestTitle(const NoteRequest& request, const std::vector<Sentence>& sentences, const Points& points)
{
    // The agenda's first line wins when, cut to 20 code points, it keeps at least 2 content code
    // points.
    if (request.agenda) {
        const Text agenda = decodeLenient(*request.agenda);
        const Text firstLine = cutTitle(View(agenda).substr(0, agenda.find(U'\n')), kTitleLength);
        if (contentLength(firstLine) >= 2)
            return encodeUtf8(firstLine);
    }
    std::optional<std::size_t> central = points.best;
    // Without a chosen point, falls back to the first sentence that is not small talk, a
    // placeholder or a question and has at least 4 content code points.
    for (std::size_t i = 0; !central && i < sentences.size(); ++i) {
        const Sentence& sentence = sentences[i];
        if (!sentence.smallTalk && !sentence.placeholder && !sentence.question && contentLength(sentence.text) >= 4)
            central = i;
    }
    if (central) {
        const View text = withoutDecisionLead(trimBlank(View(sentences[*central].text)));
        // The first clause with at least 4 content code points that is not small talk gives the
        // title. Failing that, the whole sentence is cut, and failing that, the request's fallback
        // title is used.
        for (const View clause : splitClauses(text)) {
            if (isSmallTalkClause(clause) || contentLength(clause) < 4)
                continue;
            const Text title = cutTitle(clause, kTitleLength);
            if (contentLength(title) >= 4)
                return encodeUtf8(title);
        }
        const Text title = cutTitle(text, kTitleLength);
        if (contentLength(title) >= 2)
            return encodeUtf8(title);
    }
    const Text fallback = decodeLenient(request.fallbackTitle);
    return encodeUtf8(trimBlank(View(fallback)));
}

} // namespace

NoteActionItem dutyNamedIn(std::u32string_view text, std::int64_t dayMs)
{
    // Priority comes from 优先级 words, while owner and deadline start as 待定.
    NoteActionItem duty{std::string(), kUndecided, kUndecided, priorityIn(text)};
    const Day today = localDayOf(dayMs);
    // A day before 前 is tried first; a 截止 form is tried only when there is none.
    if (std::optional<Deadline> deadline = deadlineIn(text, today); deadline || (deadline = cutoffIn(text, today)))
        duty.deadline = deadline->date;
    // A note's item runs its parts together with more marks than a spoken
    // sentence does ("导出功能：王磊负责；下周三前").
    std::size_t from = 0;
    // Splits at commas, semicolons and colons of both widths. The first clause with 负责 decides the
    // owner, and the search stops there even when that owner is a pronoun. With no known names,
    // only 由X负责 or a name-like head counts: 测试：由陈静负责 gives 陈静.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && View(U"，,；;：:").find(text[i]) == View::npos)
            continue;
        const View clause = trimPunctuation(text.substr(from, i - from));
        from = i + 1;
        const std::optional<OwnerMatch> owner = ownerIn(clause, {});
        if (!owner)
            continue;
        // Who "我" or "你" is, only the dialogue tells.
        const View who = trimBlank(View(owner->owner));
        if (!who.empty() && !isPronoun(who))
            duty.owner = encodeUtf8(who);
        break;
    }
    return duty;
}

GeneratedNote generateMeetingNote(const NoteRequest& request)
{
    GeneratedNote note;
    const Parsed parsed = parse(request);
    // A transcript with no sentences gives an empty note, with no Markdown at all.
    if (parsed.sentences.empty())
        return note;

    const bool detailed = request.depth == NoteDepth::detailed;
    // Decisions come first, because choosePoints leaves out sentences that repeat one.
    const std::vector<Text> decisions =
        chooseDecisions(parsed.sentences, detailed ? kDecisionsDetailed : kDecisionsShort);
    const Points points =
        choosePoints(parsed.sentences, detailed ? kPointsDetailed : kPointsShort, topicOf(request), decisions);
    note.actionItems = chooseActionItems(request, parsed);
    note.suggestedTitle = suggestTitle(request, parsed.sentences, points);

    const Text ownTitle = decodeLenient(request.title);
    View title = trimBlank(View(ownTitle));
    const Text suggested = decodeLenient(note.suggestedTitle);
    // The request's own title wins over the suggestion unless it is blank.
    if (title.empty())
        title = suggested;
    std::string& md = note.markdown;
    md += headingOf(title) + "\n\n";

    md += "## 要点\n\n";
    for (const std::size_t i : points.sentences) {
        const Sentence& point = parsed.sentences[i];
        // Point lines read - **speaker**：text, and relabelledNote finds speakers by exactly this
        // prefix.
        md += "- **" + escapeMarkdown(decodeLenient(request.lines[point.line].speaker)) + "**："
            + escapeMarkdown(point.text) + "\n";
    }
    if (points.sentences.empty())
        md += "- 暂无要点\n";

    md += "\n## 决定\n\n";
    for (const Text& decision : decisions)
        md += "- " + escapeMarkdown(decision) + "\n";
    if (decisions.empty())
        md += "- 未形成明确决定\n";

    md += "\n## 待办\n\n";
    std::size_t number = 0;
    for (const NoteActionItem& item : note.actionItems) {
        // To-do lines start with their number, which relabelledNote uses to tell them apart.
        // Details follow in full-width brackets, separated by ；, as in （负责人：王强；截止：…）.
        md += std::to_string(++number) + ". " + escapeMarkdown(decodeLenient(item.text));
        std::vector<std::string> details;
        if (item.owner != kUndecided)
            details.push_back("负责人：" + escapeMarkdown(decodeLenient(item.owner)));
        if (item.deadline != kUndecided)
            details.push_back("截止：" + item.deadline);
        if (!item.priority.empty())
            details.push_back("优先级：" + item.priority);
        if (!details.empty()) {
            md += "（";
            for (std::size_t k = 0; k < details.size(); ++k)
                md += (k ? "；" : "") + details[k];
            md += "）";
        }
        md += "\n";
    }
    if (note.actionItems.empty())
        md += "暂无待办\n";
    return note;
}

std::optional<std::string> retitledNote(const std::string& markdown, const std::string& oldTitle,
                                        const std::string& newTitle)
{
    const std::string oldHeading = headingOf(decodeLenient(oldTitle));
    // The note must start with the old heading, followed by a line break or nothing. Titles are
    // compared in their escaped heading form, so a blank old title matches # 会议纪要：无标题会议.
    if (!markdown.starts_with(oldHeading)
        || (markdown.size() > oldHeading.size() && markdown[oldHeading.size()] != '\n'))
        return std::nullopt;
    const std::string newHeading = headingOf(decodeLenient(newTitle));
    // Nothing is returned when the heading would not change, as when both titles are blank.
    if (newHeading == oldHeading)
        return std::nullopt;
    return newHeading + markdown.substr(oldHeading.size());
}

std::optional<std::string> relabelledNote(const std::string& markdown, const std::string& oldCaption,
                                          const std::string& newCaption)
{
    const std::string oldName = escapeMarkdown(decodeLenient(oldCaption));
    const std::string newName = escapeMarkdown(decodeLenient(newCaption));
    // Names are matched in escaped form, as generateMeetingNote wrote them. An empty old name
    // gives nothing back.
    if (oldName == newName || oldName.empty())
        return std::nullopt;
    const std::string oldPoint = "- **" + oldName + "**：";
    const std::string oldOwner = "负责人：" + oldName;
    std::string out;
    out.reserve(markdown.size());
    bool changed = false;
    std::size_t from = 0;
    while (from < markdown.size()) {
        // Each line is taken with its line break, so joining the lines back keeps the layout.
        std::size_t end = markdown.find('\n', from);
        end = end == std::string::npos ? markdown.size() : end + 1;
        std::string line = markdown.substr(from, end - from);
        from = end;
        // A point line by the old speaker gets the new name in its bold prefix.
        if (line.starts_with(oldPoint)) {
            line = "- **" + newName + "**：" + line.substr(oldPoint.size());
            changed = true;
        } else if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            // A to-do's details: "（负责人：发言人 1；截止：…）".
            for (std::size_t at = line.find(oldOwner); at != std::string::npos; at = line.find(oldOwner, at + 1)) {
                // Only an owner followed by ； or ） is the whole name, so renaming 发言人 1 leaves
                // 负责人：发言人 12 untouched. The first such owner in the line is renamed, starting at
                // the name's first byte.
                const std::string_view after = std::string_view(line).substr(at + oldOwner.size());
                if (after.starts_with("；") || after.starts_with("）")) {
                    line.replace(at + oldOwner.size() - oldName.size(), oldName.size(), newName);
                    changed = true;
                    break;
                }
            }
        }
        out += line;
    }
    // Nothing is returned when no line changed.
    if (!changed)
        return std::nullopt;
    return out;
}

} // namespace cfcore
