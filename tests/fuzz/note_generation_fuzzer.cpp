// The local note generation on any transcript (what a meeting said, or a
// subtitle file beside an import), and the rewrites of a note after a rename
// or a speaker's label: nothing may crash, and the note stays UTF-8.
//
// Input: the first line is the title, the second the agenda; each further
// line is "<speaker>\t<text>" (no tab: speaker "发言人 1").

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/note_generator.h"
#include "text/note_text.h"

namespace {

void requireUtf8(const std::string& text)
{
    if (!cfcore::decodeUtf8(text))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    cfcore::NoteRequest request;
    request.meetingStartMs = 1'765'000'000'000;
    request.depth = size % 2 ? cfcore::NoteDepth::detailed : cfcore::NoteDepth::actionItems;
    std::size_t from = 0;
    for (int field = 0; from <= input.size(); ++field) {
        std::size_t end = input.find('\n', from);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view line = input.substr(from, end - from);
        from = end + 1;
        if (field == 0) {
            request.title = std::string(line);
        } else if (field == 1) {
            request.agenda = std::string(line);
            request.terms = {std::string(line.substr(0, 8))};
            request.materials = std::string(line);
        } else if (const std::size_t tab = line.find('\t'); tab != std::string_view::npos) {
            request.lines.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
        } else {
            request.lines.push_back({"发言人 1", std::string(line)});
        }
    }
    request.fallbackTitle = request.title.substr(0, 4);

    const cfcore::GeneratedNote note = cfcore::generateMeetingNote(request);
    requireUtf8(note.markdown);
    requireUtf8(note.suggestedTitle);
    for (const cfcore::NoteActionItem& item : note.actionItems) {
        requireUtf8(item.text);
        requireUtf8(item.owner);
    }
    const std::string speaker = request.lines.empty() ? std::string("发言人 1") : request.lines.front().speaker;
    if (const auto renamed = cfcore::retitledNote(note.markdown, request.title, "复盘会"))
        requireUtf8(*renamed);
    if (const auto labelled = cfcore::relabelledNote(note.markdown, speaker, "王磊"))
        requireUtf8(*labelled);
    // A note the user wrote is any text.
    (void)cfcore::retitledNote(std::string(input), request.title, speaker);
    (void)cfcore::relabelledNote(std::string(input), speaker, request.title);
    return 0;
}
