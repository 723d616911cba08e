#include "common/material_index.h"

#include <algorithm>

#include "common/database.h"

namespace cfcore {

namespace {

constexpr std::size_t kMaxChunkBytes = 600;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// A line without the heading, quote and list marks at its start, its
// emphasis marks and its table pipes.
std::string plainLine(std::string_view raw)
{
    std::string line = trimmed(raw);
    for (bool stripped = true; stripped && !line.empty();) {
        stripped = false;
        for (const std::string_view mark : {"#", ">", "- ", "* ", "+ "}) {
            if (line.compare(0, mark.size(), mark) == 0) {
                line = trimmed(std::string_view(line).substr(mark.size()));
                stripped = true;
            }
        }
    }
    std::string out;
    for (char c : line) {
        if (c == '|' || c == '\t')
            c = ' ';
        if (c == '*' || c == '`' || (c == ' ' && (out.empty() || out.back() == ' ')))
            continue;
        out += c;
    }
    out = trimmed(out);
    // A table's rule row holds no text.
    if (std::all_of(out.begin(), out.end(), [](char c) { return c == '-' || c == ':' || c == ' '; }))
        return {};
    return out;
}

bool endsSentence(std::string_view text, std::size_t at)
{
    for (const std::string_view end : {"。", "！", "？", "；", ". ", "! ", "? ", "; "}) {
        if (at >= end.size() && text.substr(at - end.size(), end.size()) == end)
            return true;
    }
    return false;
}

// Cuts a long line into pieces of at most kMaxChunkBytes, at the last
// sentence end inside the limit when there is one, else at a code point.
void addChunks(std::vector<std::string>& chunks, std::string line)
{
    while (line.size() > kMaxChunkBytes) {
        std::size_t cut = 0;
        for (std::size_t at = kMaxChunkBytes; at > kMaxChunkBytes / 3; --at) {
            if (endsSentence(line, at)) {
                cut = at;
                break;
            }
        }
        if (cut == 0) {
            cut = kMaxChunkBytes;
            while (cut > 0 && isContinuationByte(line[cut]))
                --cut;
        }
        std::string head = trimmed(std::string_view(line).substr(0, cut));
        if (!head.empty())
            chunks.push_back(std::move(head));
        line = trimmed(std::string_view(line).substr(cut));
    }
    if (!line.empty())
        chunks.push_back(std::move(line));
}

} // namespace

std::vector<std::string> materialChunksOf(std::string_view markdown)
{
    std::vector<std::string> chunks;
    std::size_t from = 0;
    while (from <= markdown.size()) {
        const std::size_t end = std::min(markdown.find('\n', from), markdown.size());
        addChunks(chunks, plainLine(markdown.substr(from, end - from)));
        from = end + 1;
    }
    return chunks;
}

void indexMaterial(const Database& db, const std::string& meetingId, const std::string& materialId,
                   const std::string& fileName, const std::string& markdown)
{
    Statement insert(db, "INSERT INTO material_chunks (meeting_id, material_id, file_name, position, text)"
                         " VALUES (?1, ?2, ?3, ?4, ?5);");
    std::int64_t position = 0;
    for (const std::string& chunk : materialChunksOf(markdown)) {
        insert.bind(1, meetingId).bind(2, materialId).bind(3, fileName).bind(4, position++).bind(5, chunk);
        insert.run();
        insert.reset();
    }
}

void indexAllMaterials(const Database& db)
{
    struct Stored {
        std::string meetingId, materialId, fileName, markdown;
    };
    std::vector<Stored> stored;
    {
        Statement st(db, "SELECT meeting_id, material_id, file_name, markdown FROM pre_meeting_materials ORDER BY rowid;");
        while (st.step())
            stored.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
    }
    for (const Stored& s : stored)
        indexMaterial(db, s.meetingId, s.materialId, s.fileName, s.markdown);
}

} // namespace cfcore
