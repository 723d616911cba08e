/*
 * Finds and parses a transcript lying beside an imported media file, then spreads its lines over
 * the voiced stretches found in the audio. findSidecarFiles looks for .srt, .vtt and .txt files
 * that share the media file's stem, noting a problem for each one it cannot use.
 * readSidecarTranscript reads them in that order and answers the first that yields lines.
 * parseSidecarText turns subtitle cues or text lines into SidecarLine values with times and
 * speakers, stripping markup and numbering named speakers. segmentTexts then gives each stretch
 * the text of the lines that land on it, or a marked placeholder when none do.
 */
#include "import/sidecar_transcript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

#include "common/core_error.h"
#include "common/file_ops.h"
#include "common/text_decoding.h"
#include "common/text_limits.h"
#include "import/import_file.h"

namespace cfcore {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNumberedSpeaker = "说话人";
// The speaker of a line nobody is named for, when the transcript names others.
constexpr std::int32_t kUnidentifiedSpeaker = -1;

// Only ASCII whitespace is trimmed; an all-blank input answers an empty view.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n\f");
    return text.substr(first, last - first + 1);
}

// "hh:mm:ss,mmm" or "mm:ss.mmm".
std::optional<std::int64_t> cueTimeMs(std::string_view text)
{
    // Reads two or three colon-separated fields as hours, minutes and seconds counted from the
    // right, then an optional fraction. For example, "01:02:03,5" gives fields 1, 2 and 3 and 500
    // ms, which is 3723 s, so 3723500 ms.
    std::int64_t parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t at = 0;
    std::int64_t value = 0;
    bool digits = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            digits = true;
            // Each field is capped, which refuses absurd times and keeps the sums below far from
            // overflow.
            if (value > 1000000)
                return std::nullopt;
        } else if (c == ':') {
            if (!digits || count >= 2)
                return std::nullopt;
            parts[count++] = value;
            value = 0;
            digits = false;
        } else if (c == ',' || c == '.') {
            break;
        } else {
            return std::nullopt;
        }
    }
    // A bare number with no colon and a time ending in a colon are both refused.
    if (!digits || count == 0)
        return std::nullopt;
    parts[count++] = value;
    std::int64_t millis = 0;
    if (at < text.size()) {
        // Only the first three fraction digits count, and shorter fractions are scaled up: ",5" is
        // 500 ms and ",1234" is 123 ms.
        const std::string_view fraction = text.substr(at + 1, 3);
        if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        for (const char digit : fraction)
            millis = millis * 10 + (digit - '0');
        for (std::size_t i = fraction.size(); i < 3; ++i)
            millis *= 10;
    }
    std::int64_t seconds = 0;
    for (int i = 0; i < count; ++i)
        seconds = seconds * 60 + parts[i];
    return seconds * 1000 + millis;
}

// The speaker of "说话人N" at the start of `text` (N from 1, up to four
// digits) and where what follows it begins.
std::optional<std::pair<std::int32_t, std::size_t>> numberedSpeakerAt(std::string_view text)
{
    // At most four digits are read, and the number is zero-based: "说话人1" is speaker 0. "说话人0" and
    // a prefix with no digits are refused. In "说话人12345" only 1234 is read, giving speaker 1233,
    // with the position left before the 5.
    if (!text.starts_with(kNumberedSpeaker))
        return std::nullopt;
    std::size_t at = kNumberedSpeaker.size();
    std::int32_t number = 0;
    const std::size_t digitsFrom = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digitsFrom < 4)
        number = number * 10 + (text[at++] - '0');
    if (at == digitsFrom || number < 1)
        return std::nullopt;
    return std::pair{number - 1, at};
}

// The prefix counts only when a full-width or ASCII colon follows the number at once: "说话人2：你好"
// becomes speaker 1 with text "你好", while "说话人2 你好" is kept whole.
SidecarLine withSpeaker(SidecarLine line)
{
    const auto numbered = numberedSpeakerAt(line.text);
    if (!numbered)
        return line;
    const std::string_view rest = std::string_view(line.text).substr(numbered->second);
    std::size_t skip = 0;
    if (rest.starts_with("："))
        skip = std::string_view("：").size();
    else if (rest.starts_with(":"))
        skip = 1;
    else
        return line;
    line.speakerId = numbered->first;
    line.text = std::string(trimmed(rest.substr(skip)));
    return line;
}

// A voice named "说话人N" is that numbered speaker; any other name is a
// speaker's label, held to the length a label may have.
void setVoice(SidecarLine& line, std::string_view name)
{
    // The voice is read as a number only when it is exactly the prefix and its digits, with
    // nothing after; anything else is kept as a name.
    if (const auto numbered = numberedSpeakerAt(name); numbered && numbered->second == name.size()) {
        line.speakerId = numbered->first;
        return;
    }
    // Code points are counted by skipping UTF-8 continuation bytes, and the cut falls just before
    // the first lead byte past kMaxSpeakerLabelCodePoints, so a character is never split. Trimming
    // happens after the cut.
    std::size_t codePoints = 0;
    std::size_t end = 0;
    for (; end < name.size(); ++end) {
        const bool continuation = (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80;
        if (!continuation && ++codePoints > kMaxSpeakerLabelCodePoints)
            break;
    }
    line.speakerName = std::string(trimmed(name.substr(0, end)));
}

// Names become speaker numbers in the order they first speak, each the
// lowest number that no numbered line and no earlier name holds.
void numberNamedSpeakers(std::vector<SidecarLine>& lines)
{
    // Example: with numbered lines for speakers 0 and 2, names "A" and then "B" get 1 and 3, and a
    // later "A" reuses 1.
    std::set<std::int32_t> taken;
    for (const SidecarLine& line : lines) {
        if (line.speakerId && !line.speakerName)
            taken.insert(*line.speakerId);
    }
    std::map<std::string, std::int32_t> numbers;
    std::int32_t next = 0;
    for (SidecarLine& line : lines) {
        if (!line.speakerName)
            continue;
        // Names match as exact strings, so only names spelled the same, byte for byte, share a
        // number.
        const auto [it, added] = numbers.try_emplace(*line.speakerName, 0);
        if (added) {
            while (taken.count(next))
                ++next;
            it->second = next++;
        }
        line.speakerId = it->second;
    }
}

struct CharacterReference {
    std::string_view name;
    std::string_view text;
};

// The references a WebVTT cue may use by name.
constexpr CharacterReference kCharacterReferences[] = {
    {"amp;", "&"}, {"lt;", "<"}, {"gt;", ">"}, {"nbsp;", "\u00A0"}, {"lrm;", "\u200E"}, {"rlm;", "\u200F"},
};

// Appends the text at `at` (a reference when it is one of those above,
// else the character) and answers where the next one starts.
std::size_t appendCharacter(std::string_view text, std::size_t at, std::string* out)
{
    // A listed name matches only with its semicolon; any other "&" is kept as it is. A null out
    // only advances, which lets ruby readings be skipped while a reference in them is still
    // stepped over whole.
    if (text[at] == '&') {
        const std::string_view after = text.substr(at + 1);
        for (const CharacterReference& reference : kCharacterReferences) {
            if (after.starts_with(reference.name)) {
                if (out)
                    out->append(reference.text);
                return at + 1 + reference.name.size();
            }
        }
    }
    if (out)
        out->push_back(text[at]);
    return at + 1;
}

std::string withReferencesDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();)
        at = appendCharacter(text, at, &out);
    return out;
}

// The name ends at the first class dot or whitespace: "v.loud A" gives "v".
std::string_view tagNameOf(std::string_view tag)
{
    return tag.substr(0, tag.find_first_of(". \t\n\f"));
}

// Minutes are not carried into hours: 3725000 ms gives "62:05".
std::string clockText(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buffer;
}

[[noreturn]] void refuseSidecar(const std::string& message)
{
    throw CoreError(CoreErrorCode::importValidation, message);
}

// What the user knows the file as: a .txt beside the media file holds text,
// not subtitles.
std::string kindOf(const SidecarFile& file)
{
    return file.format == SidecarFormat::plainText ? "文本文件" : "字幕文件";
}

std::string unreadableMessage(const SidecarFile& file, const std::string& reason)
{
    return "无法读取" + kindOf(file) + "「" + file.name + "」：" + reason;
}

// The limit is shown in whole MiB, truncated.
std::string tooLargeMessage(const SidecarFile& file)
{
    return kindOf(file) + "「" + file.name + "」超过 " + std::to_string(kMaxSidecarBytes >> 20)
           + " MB 的大小限制，请移走或精简后重新导入";
}

// Non-blocking, so that a FIFO put there since it was looked at cannot hold
// the open; refused unless it is still a regular file.
UniqueFd openSidecar(const SidecarFile& file)
{
    // O_CLOEXEC keeps the descriptor out of child processes and O_NOCTTY keeps a terminal from
    // becoming the controlling one. Only EACCES gets its own reason; every other open error shares
    // one.
    UniqueFd fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid())
        refuseSidecar(unreadableMessage(file, errno == EACCES ? "没有读取该文件的权限" : "无法打开该文件"));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        refuseSidecar(unreadableMessage(file, "不是普通文件"));
    return fd;
}

// The sidecar's text, decoded.
std::string readSidecarFile(const SidecarFile& file)
{
    const UniqueFd fd = openSidecar(file);
    struct stat info {};
    ::fstat(fd.get(), &info);
    // One byte more than a sidecar may hold tells a file that grew since.
    std::string bytes(static_cast<std::size_t>(std::clamp<std::int64_t>(info.st_size, 0, kMaxSidecarBytes)) + 1, '\0');
    std::size_t filled = 0;
    try {
        for (;;) {
            const std::size_t read =
                readUpTo(fd.get(), reinterpret_cast<std::uint8_t*>(bytes.data()) + filled, bytes.size() - filled);
            filled += read;
            if (read == 0 || filled > static_cast<std::size_t>(kMaxSidecarBytes))
                break;
            // A full buffer grows 64 KiB at a time but never beyond one byte past the limit. A
            // file that grew after fstat is therefore read to its end or to that extra byte,
            // whichever comes first.
            if (filled == bytes.size())
                bytes.resize(std::min<std::size_t>(bytes.size() + 65536, kMaxSidecarBytes + 1));
        }
    } catch (const FileError&) {
        // A read error after a good open is told as a plain read failure, not in the FileError's
        // own words.
        refuseSidecar(unreadableMessage(file, "读取失败"));
    }
    if (filled > static_cast<std::size_t>(kMaxSidecarBytes))
        refuseSidecar(tooLargeMessage(file));
    bytes.resize(filled);
    try {
        // A decoding error becomes an import refusal that names the file and carries the decoder's
        // reason.
        return decodeTextFile(bytes);
    } catch (const TextDecodingError& e) {
        refuseSidecar(unreadableMessage(file, e.what()));
    }
}

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Only the first argument is folded, and only its ASCII letters, so `lower` must already be lower
// case. OR-ing 0x20 maps 'A'..'Z' onto 'a'..'z'.
bool equalsAsciiLower(std::string_view text, std::string_view lower)
{
    return text.size() == lower.size()
        && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (isAsciiAlpha(a) ? static_cast<char>(a | 0x20) : a) == b;
           });
}

// As long as SubRip markup gets ("<font face=... color=...>", "{\pos(...)}");
// a "<" in a long cue is looked past only this far, so a cue of them all
// takes linear time.
constexpr std::size_t kMaxSubRipMarkupBytes = 256;

// The length of the markup that runs from `text`'s start to the first
// `close`, or 0.
std::size_t markupLength(std::string_view text, char close)
{
    // `close` is looked for only in the first kMaxSubRipMarkupBytes bytes, and the answer counts
    // the closing character: "<i>x" gives 3.
    const std::size_t end = text.substr(0, kMaxSubRipMarkupBytes).find(close);
    return end == std::string_view::npos ? 0 : end + 1;
}

// A SubRip tag the players know ("<i>", "</b>", "<font color=...>"), in
// any case; the length of the tag at the start of `text`, or 0.
std::size_t subRipTagLength(std::string_view text)
{
    // For "<font color=red>hi" the inner text is "font color=red" and the name "font", so 16 is
    // answered. "<i x>" gives 0, because only font may carry more than its name, and "<br>" gives
    // 0 as unknown. A leading "/" is allowed, so "</I>" is a tag.
    const std::size_t length = markupLength(text, '>');
    if (length == 0)
        return 0;
    const std::size_t close = length - 1;
    std::string_view inner = text.substr(1, close - 1);
    if (inner.starts_with('/'))
        inner.remove_prefix(1);
    const std::string_view name = inner.substr(0, inner.find_first_of(" \t="));
    for (const std::string_view known : {"i", "b", "u", "s", "font"}) {
        // Only <font ...> has attributes.
        if (equalsAsciiLower(name, known) && (name.size() == inner.size() || known == "font"))
            return close + 1;
    }
    return 0;
}

} // namespace

// Unknown tags and unclosed markup are copied one character at a time, so "a < b" passes
// unchanged.
std::string subRipCueText(std::string_view cue)
{
    // SubRip has no escapes: a "<" or "{" that starts no markup is text.
    std::string text;
    std::size_t at = 0;
    while (at < cue.size()) {
        if (cue[at] == '<') {
            if (const std::size_t length = subRipTagLength(cue.substr(at))) {
                at += length;
                continue;
            }
        } else if (cue.substr(at).starts_with("{\\")) {
            // An override block of the players that read ASS tags, "{\an8}".
            if (const std::size_t length = markupLength(cue.substr(at), '}')) {
                at += length;
                continue;
            }
        }
        text.push_back(cue[at++]);
    }
    return text;
}

// Unlike SubRip, every "<" opens a tag here, and one with no ">" swallows the rest of the cue.
// References are decoded outside tags, text inside rt is dropped until </rt> or </ruby>, and only
// the first voice tag with a non-empty annotation names the cue.
std::string webVttCueText(std::string_view cue, std::optional<std::string>* voice)
{
    std::string text;
    // Inside <rt>: the reading of the ruby base before it, not something said.
    bool inReading = false;
    std::size_t at = 0;
    while (at < cue.size()) {
        if (cue[at] != '<') {
            at = appendCharacter(cue, at, inReading ? nullptr : &text);
            continue;
        }
        const std::size_t close = cue.find('>', at + 1);
        // With no ">" the length is npos, so the tag runs to the cue's end.
        const std::string_view tag = cue.substr(at + 1, close == std::string_view::npos ? close : close - at - 1);
        at = close == std::string_view::npos ? cue.size() : close + 1;
        if (tag.starts_with('/')) {
            const std::string_view name = tagNameOf(tag.substr(1));
            if (name == "rt" || name == "ruby")
                inReading = false;
            continue;
        }
        const std::string_view name = tagNameOf(tag);
        if (name == "rt") {
            inReading = true;
        } else if (name == "v" && voice && !*voice) {
            // "<v.loud 张三>": the classes, then the annotation, which names the voice.
            const std::size_t space = tag.find_first_of(" \t\n\f");
            if (space != std::string_view::npos) {
                // The annotation is decoded and trimmed; an empty one leaves the voice unset, so a
                // later voice tag may still name the cue.
                const std::string decoded = withReferencesDecoded(tag.substr(space + 1));
                const std::string_view annotation = trimmed(decoded);
                if (!annotation.empty())
                    *voice = std::string(annotation);
            }
        }
    }
    return text;
}

// For subtitles, a line with "-->" closes the open cue and starts the next, text lines join with
// single spaces, and a blank line closes the cue. A WebVTT header and SubRip index lines come
// while no cue is open and are dropped.
std::vector<SidecarLine> parseSidecarText(std::string_view content, SidecarFormat format)
{
    if (content.starts_with(kByteOrderMark))
        content.remove_prefix(kByteOrderMark.size());
    std::vector<SidecarLine> lines;
    std::optional<SidecarLine> cue;
    // Markup is stripped before trimming and speaker detection. A voice tag takes the place of a
    // numbered-speaker prefix, and a cue left empty by either is dropped.
    const auto flushCue = [&] {
        if (!cue)
            return;
        SidecarLine line = std::move(*cue);
        cue.reset();
        std::optional<std::string> voice;
        if (format == SidecarFormat::webVtt)
            line.text = webVttCueText(line.text, &voice);
        else
            line.text = subRipCueText(line.text);
        line.text = std::string(trimmed(line.text));
        if (line.text.empty())
            return;
        if (voice)
            setVoice(line, *voice);
        else
            line = withSpeaker(std::move(line));
        if (!line.text.empty())
            lines.push_back(std::move(line));
    };
    // Lines split on "\n" only; trimming removes a trailing "\r", so CRLF files read the same.
    for (std::size_t from = 0; from < content.size();) {
        const std::size_t end = std::min(content.find('\n', from), content.size());
        const std::string_view line = trimmed(content.substr(from, end - from));
        from = end + 1;
        // In plain text each non-blank line is one untimed line.
        if (format == SidecarFormat::plainText) {
            if (!line.empty())
                lines.push_back(
                    withSpeaker({std::nullopt, std::nullopt, std::nullopt, std::string(line), std::nullopt}));
            continue;
        }
        const std::size_t arrow = line.find("-->");
        if (arrow != std::string_view::npos) {
            flushCue();
            // Cue settings ("align:start position:10%") follow the end time.
            std::string_view to = trimmed(line.substr(arrow + 3));
            to = to.substr(0, to.find_first_of(" \t"));
            const auto start = cueTimeMs(trimmed(line.substr(0, arrow)));
            const auto endMs = cueTimeMs(to);
            // A timing line whose two times do not both parse opens no cue, so the text under it
            // is dropped.
            if (start && endMs)
                cue = SidecarLine{start, endMs, std::nullopt, {}, std::nullopt};
            continue;
        }
        if (line.empty()) {
            flushCue();
            continue;
        }
        // Text outside any open cue is ignored.
        if (cue) {
            if (!cue->text.empty())
                cue->text += ' ';
            cue->text += line;
        }
    }
    flushCue();
    // Numbering runs after every line is known, so a name always avoids numbers used by numbered
    // lines that come later.
    numberNamedSpeakers(lines);
    return lines;
}

// The extension is dropped only when the last dot lies in the file name. "/m/talk.mp4" gives
// "/m/talk.srt", ".vtt" and ".txt", while "/a.b/clip" keeps its whole path as the stem.
std::vector<SidecarFile> findSidecarFiles(const std::string& mediaPath)
{
    const std::size_t slash = mediaPath.rfind('/');
    const std::size_t dot = mediaPath.rfind('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? mediaPath.substr(0, dot) : mediaPath;
    const std::size_t nameFrom = slash == std::string::npos ? 0 : slash + 1;
    struct Kind {
        const char* extension;
        SidecarFormat format;
    };
    std::vector<SidecarFile> files;
    for (const Kind kind : {Kind{".srt", SidecarFormat::srt}, Kind{".vtt", SidecarFormat::webVtt},
                            Kind{".txt", SidecarFormat::plainText}}) {
        SidecarFile file{stem + kind.extension, {}, kind.format, std::nullopt};
        file.name = file.path.substr(nameFrom);
        struct stat info {};
        // A missing file is skipped. Other stat errors keep the file with a problem, so the user
        // can be told why it was not used.
        if (::stat(file.path.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            file.problem = unreadableMessage(file, "无法访问该文件");
        } else if (!S_ISREG(info.st_mode)) {
            // A folder of that name is no transcript.
            continue;
        } else if (info.st_size > kMaxSidecarBytes) {
            file.problem = tooLargeMessage(file);
        } else {
            // Opened once, so that one the user may not read is told at once.
            try {
                openSidecar(file);
            } catch (const CoreError& e) {
                file.problem = e.what();
            }
        }
        files.push_back(std::move(file));
    }
    // The import is refused only when every file found has a problem, using the first one's
    // message. One usable file is enough, and finding none at all answers an empty list.
    if (!files.empty()
        && std::all_of(files.begin(), files.end(), [](const SidecarFile& f) { return f.problem.has_value(); }))
        refuseSidecar(*files.front().problem);
    return files;
}

// Files are tried in the order given and the first one with lines is answered. If none yields any,
// the earliest problem met is thrown, since value_or keeps it: an unusable file, a read failure or
// an empty parse. An empty list answers empty with no error.
std::vector<SidecarLine> readSidecarTranscript(const std::vector<SidecarFile>& files)
{
    std::optional<std::string> problem;
    for (const SidecarFile& file : files) {
        if (file.problem) {
            problem = problem.value_or(*file.problem);
            continue;
        }
        std::vector<SidecarLine> lines;
        try {
            lines = parseSidecarText(readSidecarFile(file), file.format);
        } catch (const CoreError& e) {
            problem = problem.value_or(e.what());
            continue;
        }
        if (!lines.empty())
            return lines;
        problem = problem.value_or(kindOf(file) + "「" + file.name + "」中没有可用的"
                                   + (file.format == SidecarFormat::plainText ? "文字" : "字幕内容")
                                   + "，请修正或移走后重新导入");
    }
    if (problem)
        refuseSidecar(*problem);
    return {};
}

std::vector<SidecarLine> readSidecarTranscript(const std::string& mediaPath)
{
    return readSidecarTranscript(findSidecarFiles(mediaPath));
}

std::vector<ImportedSegmentText> segmentTexts(const std::vector<VoicedStretch>& stretches,
                                              const std::vector<SidecarLine>& lines)
{
    // When any line names a speaker, every stretch starts as kUnidentifiedSpeaker instead of the
    // audio's own speaker, so the two sources never mix. A stretch then takes the speaker of the
    // first line with a speaker that lands on it.
    const bool namesSpeakers =
        std::any_of(lines.begin(), lines.end(), [](const SidecarLine& line) { return line.speakerId.has_value(); });
    std::vector<ImportedSegmentText> texts(stretches.size());
    for (std::size_t i = 0; i < stretches.size(); ++i)
        texts[i].speakerId = namesSpeakers ? kUnidentifiedSpeaker : stretches[i].speakerId;
    if (stretches.empty())
        return texts;
    std::vector<bool> spoken(stretches.size(), false);
    const auto append = [&](std::size_t index, const SidecarLine& line) {
        ImportedSegmentText& target = texts[index];
        if (!spoken[index] && line.speakerId) {
            target.speakerId = *line.speakerId;
            target.speakerName = line.speakerName;
            spoken[index] = true;
        }
        if (!target.text.empty())
            target.text += ' ';
        target.text += line.text;
    };
    std::size_t plainIndex = 0;
    for (const SidecarLine& line : lines) {
        if (!line.startMs || !line.endMs) {
            // Untimed lines fill stretches in order, one each, and any excess all joins the last
            // stretch. The early return for no stretches keeps size() - 1 from wrapping.
            append(std::min(plainIndex++, stretches.size() - 1), line);
            continue;
        }
        // A cue that ends before it starts has no middle: it is placed where it begins.
        const std::int64_t middle = *line.endMs < *line.startMs ? *line.startMs : (*line.startMs + *line.endMs) / 2;
        std::size_t nearest = 0;
        std::int64_t nearestDistance = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            const std::int64_t distance = middle < stretches[i].startMs ? stretches[i].startMs - middle
                                        : middle > stretches[i].endMs   ? middle - stretches[i].endMs
                                                                        : 0;
            if (distance < nearestDistance) {
                nearest = i;
                nearestDistance = distance;
            }
        }
        append(nearest, line);
    }
    // A stretch no line reached gets kSimulatedTranscriptMark and a label numbered from 1 with its
    // clock span, for example "语音片段 3（01:05–01:12）".
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (texts[i].text.empty()) {
            std::string& text = texts[i].text;
            text = kSimulatedTranscriptMark;
            text += "语音片段 " + std::to_string(i + 1) + "（" + clockText(stretches[i].startMs) + "–"
                  + clockText(stretches[i].endMs) + "）";
        }
    }
    return texts;
}

} // namespace cfcore
