#include "import/sidecar_transcript.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

namespace cfcore {

namespace {

// A transcript is text; anything larger is not one.
constexpr std::int64_t kMaxSidecarBytes = 8 * 1024 * 1024;

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "hh:mm:ss,mmm" or "mm:ss.mmm".
std::optional<std::int64_t> cueTimeMs(const std::string& text)
{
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
    if (!digits || count == 0)
        return std::nullopt;
    parts[count++] = value;
    std::int64_t millis = 0;
    if (at < text.size()) {
        const std::string fraction = text.substr(at + 1, 3);
        if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        millis = std::stoll(fraction);
        for (std::size_t i = fraction.size(); i < 3; ++i)
            millis *= 10;
    }
    std::int64_t seconds = 0;
    for (int i = 0; i < count; ++i)
        seconds = seconds * 60 + parts[i];
    return seconds * 1000 + millis;
}

SidecarLine withSpeaker(SidecarLine line)
{
    static const std::string prefix = "说话人";
    if (line.text.rfind(prefix, 0) != 0)
        return line;
    std::size_t at = prefix.size();
    std::int64_t number = 0;
    const std::size_t digitsFrom = at;
    while (at < line.text.size() && line.text[at] >= '0' && line.text[at] <= '9' && at - digitsFrom < 4)
        number = number * 10 + (line.text[at++] - '0');
    if (at == digitsFrom || number < 1)
        return line;
    std::size_t rest = std::string::npos;
    if (line.text.compare(at, 3, "：") == 0)
        rest = at + 3;
    else if (line.text.compare(at, 1, ":") == 0)
        rest = at + 1;
    if (rest == std::string::npos)
        return line;
    line.speakerId = static_cast<std::int32_t>(number - 1);
    line.text = trimmed(line.text.substr(rest));
    return line;
}

std::string clockText(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buffer;
}

std::optional<std::string> readSmallFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxSidecarBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

std::vector<SidecarLine> parseSidecarText(const std::string& content, bool timed)
{
    std::string text = content;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::vector<SidecarLine> lines;
    std::istringstream in(text);
    std::string raw;
    std::optional<SidecarLine> cue;
    const auto flushCue = [&] {
        if (cue && !trimmed(cue->text).empty()) {
            cue->text = trimmed(cue->text);
            lines.push_back(withSpeaker(std::move(*cue)));
        }
        cue.reset();
    };
    while (std::getline(in, raw)) {
        const std::string line = trimmed(raw);
        if (!timed) {
            if (!line.empty())
                lines.push_back(withSpeaker({std::nullopt, std::nullopt, std::nullopt, line}));
            continue;
        }
        const std::size_t arrow = line.find("-->");
        if (arrow != std::string::npos) {
            flushCue();
            const std::string from = trimmed(line.substr(0, arrow));
            std::string to = trimmed(line.substr(arrow + 3));
            to = to.substr(0, to.find_first_of(" \t"));
            const auto start = cueTimeMs(from);
            const auto end = cueTimeMs(to);
            if (start && end)
                cue = SidecarLine{start, end, std::nullopt, {}};
            continue;
        }
        if (line.empty()) {
            flushCue();
            continue;
        }
        if (cue) {
            if (!cue->text.empty())
                cue->text += ' ';
            cue->text += line;
        }
    }
    flushCue();
    return lines;
}

std::vector<SidecarLine> readSidecarTranscript(const std::string& mediaPath)
{
    const std::size_t slash = mediaPath.rfind('/');
    const std::size_t dot = mediaPath.rfind('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? mediaPath.substr(0, dot) : mediaPath;
    for (const char* extension : {".srt", ".vtt", ".txt"}) {
        const std::optional<std::string> content = readSmallFile(stem + extension);
        if (!content)
            continue;
        std::vector<SidecarLine> lines = parseSidecarText(*content, std::string(extension) != ".txt");
        if (!lines.empty())
            return lines;
    }
    return {};
}

std::vector<ImportedSegmentText> segmentTexts(const std::vector<VoicedStretch>& stretches,
                                              const std::vector<SidecarLine>& lines)
{
    std::vector<ImportedSegmentText> texts(stretches.size());
    for (std::size_t i = 0; i < stretches.size(); ++i)
        texts[i].speakerId = stretches[i].speakerId;
    if (stretches.empty())
        return texts;
    const auto append = [&](std::size_t index, const SidecarLine& line) {
        ImportedSegmentText& target = texts[index];
        if (target.text.empty() && line.speakerId)
            target.speakerId = *line.speakerId;
        if (!target.text.empty())
            target.text += ' ';
        target.text += line.text;
    };
    std::size_t plainIndex = 0;
    for (const SidecarLine& line : lines) {
        if (!line.startMs || !line.endMs) {
            append(std::min(plainIndex++, stretches.size() - 1), line);
            continue;
        }
        const std::int64_t middle = (*line.startMs + *line.endMs) / 2;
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
