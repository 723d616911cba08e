// Writes the seed corpus of each fuzz target into <folder>/<target>/: real
// files as the tests make them, each with the leading bytes its fuzzer
// reads to pick a reader. The folder is emptied first, so every run of the
// fuzz tests starts from the same seeds.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "backup/backup_format.h"
#include "common/database.h"
#include "common/storage_keys.h"
#include "settings/settings_store.h"
#include "recognition/wav_writer.h"
#include "support/material_fixtures.h"

namespace fs = std::filesystem;
using namespace cfcore;

namespace {

// Owns one target's seed folder under the root and writes each seed as its own numbered file
// there; it also hands out scratch paths outside that folder for files that must be built before
// their bytes are taken.
class SeedFolder final {
public:
    // Each writer makes one of these per target name, so the name given here must be the folder
    // name that fuzz target reads its corpus from.
    SeedFolder(const fs::path& root, const std::string& target)
        : m_folder(root / target)
    {
        // The root was removed by main before any writer runs, so this creates the root as well as
        // the target folder.
        fs::create_directories(m_folder);
    }

    void add(const std::string& bytes)
    {
        // Seeds are named seed-0, seed-1 and so on in the order they are added; the counter is per
        // folder, so two folders both start at seed-0.
        std::ofstream out(m_folder / ("seed-" + std::to_string(m_count++)), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The stream is checked only after the write, which catches a failed open as well; the
        // exception ends main with exit code 1.
        if (!out)
            throw std::runtime_error("cannot write a seed in " + m_folder.string());
    }

    // Scratch files sit in the root beside the target folders, not inside one, so a half-built
    // file never becomes a seed; each writer removes its scratch files once their bytes are taken.
    fs::path scratch(const std::string& name) const { return m_folder.parent_path() / ("scratch-" + name); }

private:
    fs::path m_folder;
    int m_count = 0;
};

// Reads a whole file as raw bytes, NULs included, for use as a seed.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parts of a ZIP as the office fuzzer reads them: name, NUL, content,
// NUL, one after the other.
std::string partsOf(const fs::path& path)
{
    int error = 0;
    // On failure libzip leaves its error code in error, which is not reported; the path alone goes
    // into the exception.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        throw std::runtime_error("cannot open " + path.string());
    std::string parts;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !entry)
            throw std::runtime_error("cannot read " + path.string());
        // The buffer takes its length from the entry's uncompressed size in the stat, so the read
        // below fills it whole for a well-formed archive.
        std::string content(static_cast<std::size_t>(stat.size), '\0');
        zip_fread(entry, content.data(), content.size());
        zip_fclose(entry);
        // Appending the char '\0' adds a real NUL byte to the std::string; this is how name and
        // content are kept apart in the parts layout.
        parts += std::string(stat.name) + '\0' + content + '\0';
    }
    // The archive is closed only after every entry is read, because each zip_file_t above belongs
    // to it.
    zip_close(archive);
    return parts;
}

void writeOfficeSeeds(const fs::path& root)
{
    // Every seed here opens with two bytes: the reader (0 docx, 1 pptx, 2 xlsx, 3 plain text) and
    // the form (0 the whole file, 1 the parts listing built by partsOf).
    SeedFolder seeds(root, "office_material");
    const fs::path docx = seeds.scratch("note.docx");
    test::writeDocx(docx,
                    test::docxParagraph("项目周会", R"(<w:pStyle w:val="Heading1"/>)") +
                        R"(<w:p><w:r><w:t>本周</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve"> 目标</w:t></w:r></w:p>)" +
                        test::docxParagraph("第一项", R"(<w:numPr><w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr>)") +
                        "<w:tbl><w:tr><w:tc>" + test::docxParagraph("姓名") + "</w:tc><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" +
                        test::docxParagraph("研发|测试") + "</w:tc></w:tr></w:tbl>",
                    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>)");
    // Numbered lists: levels of several formats, an override that
    // restarts, a style's numbering through its basedOn chain, a number in
    // a table.
    const fs::path numberedDocx = seeds.scratch("numbered.docx");
    test::writeDocx(
        numberedDocx,
        test::docxParagraph("确认上线时间", test::docxNumbered(1)) + test::docxParagraph("中文版", test::docxNumbered(1, 1)) +
            test::docxParagraph("审校", test::docxNumbered(1, 2)) + test::docxParagraph("重新", test::docxNumbered(2)) +
            test::docxParagraph("总则", R"(<w:pStyle w:val="Chapter"/>)") +
            test::docxParagraph("登记", R"(<w:pStyle w:val="Steps"/>)") + "<w:tbl><w:tr><w:tc>" +
            test::docxParagraph("系统测试", test::docxNumbered(1)) + "</w:tc></w:tr></w:tbl>",
        R"(<w:style w:type="paragraph" w:styleId="Base"><w:pPr><w:numPr><w:numId w:val="3"/></w:numPr></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Steps"><w:basedOn w:val="Base"/><w:pPr><w:numPr><w:ilvl w:val="1"/></w:numPr></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Chapter"><w:name w:val="heading 1"/><w:pPr><w:numPr><w:numId w:val="3"/></w:numPr></w:pPr></w:style>)",
        test::docxNumbering(1, {test::docxLevel("decimal", "%1."), test::docxLevel("lowerLetter", "%1.%2)"),
                                test::docxLevel("upperRoman", "(%3)") + "<w:isLgl/><w:lvlRestart w:val=\"0\"/>"}) +
            R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="4"/></w:lvlOverride></w:num>)" +
            test::docxNumbering(3, {test::docxLevel("chineseCounting", "第%1章") + R"(<w:suff w:val="nothing"/>)",
                                    test::docxLevel("decimalEnclosedCircle", "%2", 19), test::docxLevel("bullet", "-")}));
    const fs::path pptx = seeds.scratch("slides.pptx");
    // Two slides: a titled slide with a body of two paragraphs, and one holding a shape with no
    // placeholder type.
    test::writePptx(pptx, {test::pptxShape("title", {"季度汇报"}) + test::pptxShape("body", {"增长 20%", "成本下降"}),
                           test::pptxShape("", {"只有文本框"})});
    const fs::path xlsx = seeds.scratch("sheet.xlsx");
    // Two sheets, one of them empty; in the first, t="s" makes A1's value 0 an index into shared
    // strings, B1 holds a plain number and C1 an inline string.
    test::writeXlsx(xlsx,
                    {{"预算表", R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>1200.5</v></c>)"
                                R"(<c r="C1" t="inlineStr"><is><t>差旅</t></is></c></row>)"},
                     {"空表", ""}},
                    {"项目", "金额"});
    // Each file yields two seeds, one per form, so the four files give eight seeds before the text
    // seeds below.
    const std::pair<char, fs::path> files[] = {{0, docx}, {0, numberedDocx}, {1, pptx}, {2, xlsx}};
    for (const auto& [reader, path] : files) {
        // The braces pick std::string's initializer-list constructor, so this is the two bytes
        // reader and 0, not a string of reader NUL characters.
        seeds.add(std::string{reader, 0} + fileBytes(path));
        seeds.add(std::string{reader, 1} + partsOf(path));
        // Removing the scratch file leaves the root holding target folders only.
        fs::remove(path);
    }
    seeds.add(std::string{3, 0} + "# 会议背景\n\n- 议程一\n- 议程二\n");
    // FF FE is the UTF-16 little-endian byte order mark; the explicit length 6 is needed because
    // the literal holds NULs, which would end it early if read as a C string.
    seeds.add(std::string{3, 0} + "\xFF\xFE" + std::string("#\0 \0" "\x1A\x4F", 6));
    seeds.add(std::string{3, 0} + "\xBB\xE1\xD2\xE9");
    // Big5, which only the detector tells from GB18030: "大家好，今天我們討論專案進度".
    seeds.add(std::string{3, 0} + "\xA4j\xAE" "a\xA6n\xA1" "A\xA4\xB5\xA4\xD1\xA7\xDA\xAD\xCC\xB0Q\xBD\xD7\xB1M\xAE\xD7"
                                  "\xB6i\xAB\xD7\n");
}

void writeWavSeeds(const fs::path& root)
{
    SeedFolder seeds(root, "wav_file");
    std::vector<std::int16_t> tone = test::quietTrack(40);
    test::addTone(tone, 10, 30, 9000);
    const auto add = [&](const test::WavSpec& spec, const std::vector<std::int16_t>& samples) {
        const test::Bytes bytes = test::wavBytes(spec, samples);
        seeds.add(std::string(bytes.begin(), bytes.end()));
    };
    add({}, tone);
    test::WavSpec stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.rate = 44100;
    // Only the first 200 samples are written here, 300 below and 100 for the short file, which
    // keeps these seeds small.
    add(stereo8, std::vector<std::int16_t>(tone.begin(), tone.begin() + 200));
    test::WavSpec extensible24;
    extensible24.extensible = true;
    extensible24.bits = 24;
    extensible24.rate = 48000;
    add(extensible24, std::vector<std::int16_t>(tone.begin(), tone.begin() + 300));
    test::WavSpec cutShort;
    // The header claims 1 << 30 bytes of data (1073741824) while only 100 samples follow, a size
    // the reader must not trust.
    cutShort.claimedDataSize = 1 << 30;
    // An extra RIFF chunk before the data: id LIST, little-endian size 3, the body abc, and a pad
    // byte, because RIFF chunks are padded to an even length.
    cutShort.chunksBefore = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    add(cutShort, std::vector<std::int16_t>(tone.begin(), tone.begin() + 100));
}

void writeTextSeeds(const fs::path& root)
{
    SeedFolder sidecar(root, "sidecar_transcript");
    // The first byte: its two low bits pick plain text (0), SubRip (1) or
    // WebVTT (2), the bits above the number of stretches.
    sidecar.add("\x0D" "1\n00:00:01,000 --> 00:00:03,500\n说话人1：大家好\n\n2\n00:00:04,000 --> 00:00:06,000\n开始吧\n");
    sidecar.add("\x12" "WEBVTT\n\n00:01.000 --> 00:03.000\n<v 张三>第一句\n\n01:02:03.500 --> 01:02:04.000\n说话人2：第二句\n");
    sidecar.add("\x0C" "说话人1：今天讨论预算\n\n说话人2：同意\r\n最后一句\n");
    // Cue markup, references, settings and a cue that ends before it starts.
    sidecar.add("\x12" "WEBVTT\n\nNOTE 备注\n\n1\n00:00.500 --> 00:02.000 align:start position:10%\n"
                "<v.loud 张三>我们&amp;你们<b>好</b>\n\n00:05.000 --> 00:04.000\n"
                "<v 李四><ruby>北京<rt>bei jing</rt></ruby>&lt;3 <00:00:04.500><c.red>收到</c>&nbsp;&lrm;\n");
    // The encodings a sidecar comes in: GBK, and UTF-16 with its byte order mark.
    sidecar.add("\x0D" "1\n00:00:01,000 --> 00:00:02,500\n"
                "\xCB\xB5\xBB\xB0\xC8\xCB" "1\xA3\xBA\xC4\xE3\xBA\xC3\xA3\xAC\xBF\xAA\xCA\xBC\xB0\xC9\n");
    // SubRip markup, in Big5: "<i>大家好，今天我們討論專案進度</i>", "{\an8}張三負責測試".
    sidecar.add("\x0D" "1\r\n00:00:01,000 --> 00:00:03,000\r\n<i>\xA4j\xAE" "a\xA6n\xA1" "A\xA4\xB5\xA4\xD1\xA7\xDA"
                "\xAD\xCC\xB0Q\xBD\xD7\xB1M\xAE\xD7\xB6i\xAB\xD7</i>\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\n"
                "{\\an8}<font color=\"red\">\xB1i\xA4T</font>\xADt\xB3" "d\xB4\xFA\xB8\xD5\r\n");
    // The prefix byte comes first, then FF FE; every UTF-16 unit below is written low byte first,
    // matching that order mark.
    std::string utf16 = "\x12\xFF\xFE";
    for (const char16_t unit : std::u16string(u"WEBVTT\n\n00:01.000 --> 00:02.000\n<v 王五>好的\n")) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    sidecar.add(utf16);

    SeedFolder answers(root, "answer_frame");
    answers.add("[DONE]");
    answers.add("[THINKING]");
    answers.add("根据会议记录，**预算**已批准。\n\n- 第一项");
    // One citation with all its fields, one of them null, in the bracketed HITS form that the
    // answer fuzzer hands to parseCitationsFrame.
    answers.add(R"([HITS: [{"meetingId":"m-1","meetingTitle":"周会","text":"预算","meetingDate":1700000000000,)"
                R"("score":1.5,"sourceType":"segment","startedAt":1000,"endedAt":null}]])");
    answers.add("[HITS: []]");
    // A code and a detail split by a bar, the shape splitErrorFrameCode takes apart in the answer
    // fuzzer.
    answers.add("[ERROR: NETWORK_ERROR|connection reset]");
    answers.add("[FAILED: interrupted]");

    SeedFolder questions(root, "search_question");
    questions.add("上周的预算会议决定了什么？");
    questions.add("Q3 roadmap 和 OKR 的负责人是谁");
    // Quoting, OR, a NEAR operator, a leading minus and a bare star, so the question reader starts
    // from search syntax as well as plain text.
    questions.add("\"预算\" OR NEAR/2 -张三 *");

    const std::string note =
        "# 会议纪要\n\n## 决定\n\n- **预算**已批准\n- 下周复盘\n\n1. 张三：整理材料\n2. 李四：联系客户\n\n"
        "### 备注\n\nLatin text with café & <tags> and a very long line that has to wrap across the page "
        "width of the PDF writer at least once.\n";
    SeedFolder notes(root, "note_export");
    notes.add(note);
    // Bold spans in list items and runs that touch in Chinese and in Latin.
    notes.add("- **王磊**：上线很顺利\n1. **负责人**：张三\n**看**板指标**渠道原**因，**Bold**text 与 **API**设计\n");

    SeedFolder todos(root, "note_todos");
    todos.add("## 待办\n\n1. 导出功能由王磊负责，下周三前完成\n2. 李娜负责数据看板，截止：12月20日（优先级：高）\n"
              "- [ ] 截止日期 2026-12-31 提交预算（负责人：周\\_经理）\n- [x] 已完成\n3. 由我负责，截止今天\n");

    // The first byte picks where the rest splits into the text shown first
    // and the text it then becomes.
    SeedFolder markdown(root, "markdown_body");
    const std::string table = "| 姓名 | 部门 |\n|---|---|\n| 张三 | 研发 |\n\n";
    const std::string fence = "```\ncode\n\n```\n\n> 引用\n\n![](board.png) <b>raw</b> [链接](https://example.com)\n";
    std::string edited = note;
    // The note contains this phrase, so find returns a real position; the edit breaks one list
    // item into a new paragraph, for the second text.
    edited.replace(edited.find("已批准"), std::string("已批准").size(), "已批准，\n\n另起一段");
    // One byte can hold only 0 to 255, so the note's length is taken modulo 256; a note longer
    // than that splits before its end.
    markdown.add(std::string(1, static_cast<char>(note.size() % 256)) + note + edited);
    // The table is 51 UTF-8 bytes (two 20-byte rows, a 10-byte rule row and a blank line), so the
    // split falls right after the first copy.
    markdown.add(std::string(1, static_cast<char>(table.size())) + table + table + fence);
    // A split byte of 0 makes the first text empty and the whole rest the second.
    markdown.add(std::string(1, '\0') + "- [ ] 待办\n- [x] 完成\n\n标题\n===\n\n---\n\n    缩进代码\n");

    SeedFolder blocks(root, "markdown_blocks");
    blocks.add(note);
    blocks.add(table + table + fence);
    // A list item with a continued paragraph, a tilde fence holding backticks, a fenced block
    // inside a quote, and paragraphs with CRLF line ends.
    blocks.add("- 甲\n\n  续\n\n- 乙\n\n~~~\n```\n\n~~~\n\n> ```\n> 一\n>\n> ```\n\n一\r\n\r\n二\r\n");
}

// A backup's header and manifests as an export writes them, after the byte
// that picks the decoder (even: the header, odd: the manifest).
void writeBackupSeeds(const fs::path& root)
{
    SeedFolder backup(root, "backup_manifest");
    BackupHeader header;
    header.kdf = KdfParams::moderate();
    // The salt follows its index, so every run writes the same header bytes.
    for (std::size_t i = 0; i < header.salt.size(); ++i)
        header.salt[i] = static_cast<std::uint8_t>(i * 7);
    const EncodedHeader encoded = encodeHeader(header);
    // The leading 0 is even, so the backup fuzzer hands the rest to the header decoder.
    backup.add(std::string(1, '\0') + std::string(encoded.begin(), encoded.end()));

    BackupManifest manifest;
    manifest.info = {"5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69", "138****8000", 1'700'000'300'000, 12, 3, 2, "1.0.3"};
    // The database entry comes first, which the manifest fuzzer requires of every manifest that
    // decodes.
    manifest.entries = {{BackupEntryKind::database, "database", 245'760, 1'700'000'300'000},
                        {BackupEntryKind::recording, "m-1", 3000, 1'700'000'200'000},
                        {BackupEntryKind::recording, "m-2", 100, 1'700'000'100'000}};
    const auto add = [&backup](const BackupManifest& m) {
        const std::vector<std::uint8_t> bytes = encodeManifest(m);
        // The leading 1 is odd, which sends the rest to the manifest decoder.
        backup.add(std::string(1, '\1') + std::string(bytes.begin(), bytes.end()));
    };
    add(manifest);
    manifest.info = {"", "", 0, 1, 0, 0, ""};
    // Keeping only the first entry leaves the database entry alone, with empty texts and zero
    // fields as the smallest manifest.
    manifest.entries.resize(1);
    add(manifest);
}

} // namespace

// WALs as an account database leaves them after a killed process: one
// commit each of a few settings, so that the fuzzer starts from frames
// whose checksums hold.
void writeWalSeeds(const fs::path& root)
{
    SeedFolder seeds(root, "wal_file");
    StorageKey key;
    // A fixed key, so each run produces the same encrypted WAL frames.
    for (std::size_t i = 0; i < StorageKey::kSize; ++i)
        key.data()[i] = static_cast<unsigned char>(i * 5 + 1);
    // Two WALs: one with a single setting and one with four.
    for (int rows : {1, 4}) {
        const fs::path folder = seeds.scratch("wal-" + std::to_string(rows));
        // Clears a scratch folder that an interrupted earlier run may have left.
        fs::remove_all(folder);
        const std::string path = (folder / "confera.db").string();
        {
            const Database db(path, key);
            db.checkpoint();
            for (int i = 0; i < rows; ++i)
                writeSetting(db, "seed." + std::to_string(i), std::string(40, static_cast<char>('a' + i)));
            // The WAL is copied while db is still open, as a killed process leaves it; the inner
            // block then destroys db before the folder is removed.
            seeds.add(fileBytes(path + "-wal"));
        }
        fs::remove_all(folder);
    }
}

int main(int argc, char** argv)
{
    // The only argument is the root folder, which is deleted and rebuilt.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    try {
        const fs::path root = argv[1];
        // Everything under the root is removed first, so seeds from an earlier run, or from a
        // target no longer written, do not survive.
        fs::remove_all(root);
        writeOfficeSeeds(root);
        writeWavSeeds(root);
        writeTextSeeds(root);
        writeBackupSeeds(root);
        writeWalSeeds(root);
    } catch (const std::exception& error) {
        // Any failure from a writer stops the run; the folder is then left partly written, and the
        // exit code is 1.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
