// The transcript beside an imported file: its encodings, WebVTT's cue
// markup and voices, the lines shared out to voiced stretches, and a
// sidecar that is there but cannot be used, which stops the import.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "common/core_error.h"
#include "import/import_file.h"
#include "import/sidecar_transcript.h"

namespace cfcore {

// gtest finds this overload through argument-dependent lookup in `cfcore`, so a failed
// `ElementsAre` prints each line readably. An absent time prints as -1, an absent speaker id as
// -99 and an absent name as "(no name)", so an empty field never looks like a real value.
void PrintTo(const SidecarLine& line, std::ostream* out)
{
    *out << "{" << line.startMs.value_or(-1) << "–" << line.endMs.value_or(-1) << " speaker "
         << line.speakerId.value_or(-99) << " " << line.speakerName.value_or("(no name)") << ": " << line.text << "}";
}

namespace {

namespace fs = std::filesystem;

// Builds a timed line; the brace order below follows the struct's fields: start, end, speaker id,
// text, speaker name. Speaker id and name default to empty, as for a cue without a speaker label
// or voice.
SidecarLine timed(std::int64_t startMs, std::int64_t endMs, std::string text,
                  std::optional<std::int32_t> speakerId = std::nullopt,
                  std::optional<std::string> speakerName = std::nullopt)
{
    return {startMs, endMs, speakerId, std::move(text), std::move(speakerName)};
}

// A line without times, as a plain-text sidecar gives it; it never has a speaker name, only an
// optional id.
SidecarLine plain(std::string text, std::optional<std::int32_t> speakerId = std::nullopt)
{
    return {std::nullopt, std::nullopt, speakerId, std::move(text), std::nullopt};
}

// Encodes each UTF-16 unit as two bytes behind a byte order mark (FE FF for big-endian, FF FE for
// little-endian). For example, the unit 0x4F60 becomes 4F 60 big-endian and 60 4F little-endian.
// Characters outside the BMP pass through as their two surrogate units, since the loop works unit
// by unit.
std::string utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// One WebVTT cue: its raw text, the text expected once tags and references are gone, and the voice
// expected, which is empty when the cue has no named voice.
struct CueCase {
    const char* name;
    std::string cue;
    std::string text;
    std::optional<std::string> voice;
};

class WebVttCueTest : public testing::TestWithParam<CueCase> {};

// `webVttCueText` returns the spoken text and reports the voice through the pointer, so a single
// call checks both.
TEST_P(WebVttCueTest, LeavesTheSpokenTextAndNamesTheVoice)
{
    const CueCase& c = GetParam();
    std::optional<std::string> voice;
    EXPECT_EQ(webVttCueText(c.cue, &voice), c.text);
    EXPECT_EQ(voice, c.voice);
}

// The rows pin down these rules. Only the first voice of a cue is reported. A voice's classes come
// before its name, and the name is trimmed at its ends but keeps its inner spaces and decodes
// references. A ruby reading inside `rt` and inline timestamps vanish. Only `&amp;`, `&lt;`,
// `&gt;`, `&nbsp;`, `&lrm;` and `&rlm;` are decoded; other references, or one without its
// semicolon, stay as written. An unclosed tag drops the rest of the cue. The lambda gives each
// instance its row's name.
INSTANTIATE_TEST_SUITE_P(
    Cues, WebVttCueTest,
    testing::Values(CueCase{"Voice", "<v 张三>好的", "好的", "张三"},
                    CueCase{"VoiceWithClassesAndEnd", "<v.loud.first 张三>好的</v>", "好的", "张三"},
                    CueCase{"VoiceNameTrimmedNotSplit", "<v \t王 总 >嗯", "嗯", "王 总"},
                    CueCase{"VoiceNameWithAReference", "<v 张&amp;李>一起", "一起", "张&李"},
                    CueCase{"VoiceWithoutName", "<v>无名", "无名", std::nullopt},
                    CueCase{"FirstVoiceOfTwo", "<v 甲>一</v><v 乙>二", "一二", "甲"},
                    CueCase{"Styles", "<b>加粗</b><i>斜体</i><u>下划线</u>", "加粗斜体下划线", std::nullopt},
                    CueCase{"ClassSpan", "<c.red.big>提醒</c>", "提醒", std::nullopt},
                    CueCase{"Language", "<lang en-US>OK</lang>", "OK", std::nullopt},
                    CueCase{"RubyWithoutItsReading", "<ruby>北京<rt>bei jing</rt></ruby>欢迎", "北京欢迎",
                            std::nullopt},
                    CueCase{"InlineTimestamp", "好<00:00:01.500>的<01:02.000>", "好的", std::nullopt},
                    CueCase{"References", "A &amp; B &lt;C&gt;", "A & B <C>", std::nullopt},
                    CueCase{"InvisibleReferences", "&nbsp;&lrm;&rlm;", "\u00A0\u200E\u200F", std::nullopt},
                    CueCase{"OtherAmpersandsStay", "&copy; R&D &amp", "&copy; R&D &amp", std::nullopt},
                    CueCase{"UnclosedTag", "未闭合<b class", "未闭合", std::nullopt}),
    [](const testing::TestParamInfo<CueCase>& row) { return row.param.name; });

struct SubRipCueCase {
    const char* name;
    std::string cue;
    std::string text;
};

class SubRipCueTest : public testing::TestWithParam<SubRipCueCase> {};

// `subRipCueText` takes only the cue's text, because SubRip markup names no voice.
TEST_P(SubRipCueTest, LeavesTheSpokenText)
{
    EXPECT_EQ(subRipCueText(GetParam().cue), GetParam().text);
}

// Only SubRip's style tags (`b`, `i`, `u`, `s` in either case), `font` tags and brace blocks that
// begin with a backslash are removed. A `<v>` tag, an unknown tag, a lone `<` or `>`, a reference
// and braces without a backslash all stay as text, as does markup that never closes.
INSTANTIATE_TEST_SUITE_P(
    Cues, SubRipCueTest,
    testing::Values(SubRipCueCase{"Italic", "<i>大家好</i>", "大家好"},
                    SubRipCueCase{"StylesInAnyCase", "<B>加粗</B><u>下划线</U><s>删除</s>", "加粗下划线删除"},
                    SubRipCueCase{"Font", "<font color=\"#ffff00\" face=\"黑体\">张三</font>负责", "张三负责"},
                    SubRipCueCase{"Position", "{\\an8}张三负责测试", "张三负责测试"},
                    SubRipCueCase{"OverridesInside", "好{\\i1}的{\\i0}，{\\pos(10,20)\\c&H00FFFF&}收到", "好的，收到"},
                    // SubRip has no escapes: what starts no markup is text.
                    SubRipCueCase{"LessThan", "价格<100元，且 a < b > c", "价格<100元，且 a < b > c"},
                    SubRipCueCase{"OtherTags", "<v 张三>a &amp; b<iframe>", "<v 张三>a &amp; b<iframe>"},
                    SubRipCueCase{"PlainBraces", "{备注}开始", "{备注}开始"},
                    SubRipCueCase{"Unclosed", "<i 未闭合 {\\an8 也是", "<i 未闭合 {\\an8 也是"}),
    [](const testing::TestParamInfo<SubRipCueCase>& row) { return std::string(row.param.name); });

// What a cue says is known once its markup is gone: its speaker, and the
// name that opens it.
TEST(SidecarTranscriptTest, SubRipMarkupIsRemovedBeforeItsSpeakerIsRead)
{
    // The speaker label is read after the markup is stripped, so `{\an8}<i>说话人1：…` still yields
    // speaker 0: label number N becomes id N−1. The third cue holds markup alone, so it gives no
    // line at all.
    const std::string srt = "1\n00:00:00,500 --> 00:00:02,000\n{\\an8}<i>说话人1：张三负责整理需求文档</i>\n\n"
                            "2\n00:00:03,000 --> 00:00:04,000\n<font color=\"red\">说话人2：</font><b>收到</b>\n\n"
                            "3\n00:00:05,000 --> 00:00:06,000\n<i></i>{\\an8}\n";
    EXPECT_THAT(parseSidecarText(srt, SidecarFormat::srt),
                testing::ElementsAre(timed(500, 2000, "张三负责整理需求文档", 0), timed(3000, 4000, "收到", 1)));
}

TEST(SidecarTranscriptTest, WebVttVoicesAreSpeakersAndEachNameKeepsItsNumber)
{
    // The text after `WEBVTT`, the `NOTE` and `STYLE` blocks, the cue identifier "intro" and the
    // cue settings after each end time must all be skipped; only cue payloads become lines.
    const std::string vtt = "WEBVTT - 周会\n\n"
                            "NOTE 这一段不是字幕\n\n"
                            "STYLE\n::cue { color: yellow }\n\n"
                            "intro\n00:00:00.500 --> 00:00:02.000 align:start position:10%\n"
                            "<v.loud 张三>大家好，<b>开始</b>吧\n\n"
                            "00:00:03.000 --> 00:00:04.000\n说话人1：收到\n\n"
                            "00:00:05.000 --> 00:00:06.000 line:0\n<v 李四>我来&amp;汇报\n第二行\n\n"
                            "00:00:07.000 --> 00:00:08.000\n<v 张三>好的\n\n"
                            "00:00:09.000 --> 00:00:10.000\n<v 说话人3>明白\n\n"
                            "00:00:11.000 --> 00:00:12.000\n<i></i>\n";
    // Ids follow from the expectation: 说话人1 and the voice 说话人3 take ids 0 and 2 from their digits.
    // The named voices then take the free ids in order of first appearance: 张三 gets 1 and 李四 gets
    // 3, and 张三 keeps 1 in a later cue. A cue of two lines is joined with a space, and `&amp;` is
    // decoded.
    EXPECT_THAT(parseSidecarText(vtt, SidecarFormat::webVtt),
                testing::ElementsAre(timed(500, 2000, "大家好，开始吧", 1, "张三"), timed(3000, 4000, "收到", 0),
                                     timed(5000, 6000, "我来&汇报 第二行", 3, "李四"),
                                     timed(7000, 8000, "好的", 1, "张三"), timed(9000, 10000, "明白", 2)))
        << "names take the numbers 说话人1 and 说话人3 left free; a cue of markup alone says nothing";

    // A voice's name is a speaker's label, no longer than a label may be.
    std::string longName;
    // A 60-character voice name, longer than the 50 characters a speaker label is cut to.
    for (int i = 0; i < 60; ++i)
        longName += "名";
    const auto named =
        parseSidecarText("WEBVTT\n\n00:01.000 --> 00:02.000\n<v " + longName + ">嗯\n", SidecarFormat::webVtt);
    ASSERT_EQ(named.size(), 1u);
    // The cut counts characters, not bytes: 名 takes 3 bytes in UTF-8, so the kept name is 150
    // bytes and never splits a character.
    EXPECT_EQ(named[0].speakerName, longName.substr(0, 50 * std::string("名").size()));

    // SubRip has no cue markup of its own: its text stays as it is.
    EXPECT_THAT(parseSidecarText("1\n00:00:01,000 --> 00:00:02,000\n<v 张三>a &amp; b\n", SidecarFormat::srt),
                testing::ElementsAre(timed(1000, 2000, "<v 张三>a &amp; b")));
}

TEST(SidecarTranscriptTest, ReadsSubtitlesAndPlainLines)
{
    // A UTF-8 byte order mark and CRLF line ends must not reach the text. The two text lines of
    // cue 1 join with a space, and an ASCII colon after the label works like the full-width one.
    const std::string srt = "\xEF\xBB\xBF"
                            "1\r\n00:00:00,500 --> 00:00:02,900\r\n说话人1：大家好\r\n今天开会\r\n\r\n"
                            "2\r\n00:00:04,000 --> 00:00:05,000\r\n说话人2: 收到\r\n\r\n";
    EXPECT_THAT(parseSidecarText(srt, SidecarFormat::srt),
                testing::ElementsAre(timed(500, 2900, "大家好 今天开会", 0), timed(4000, 5000, "收到", 1)));
    EXPECT_THAT(parseSidecarText("WEBVTT\n\n00:01.000 --> 00:02.500 align:start\n你好\n", SidecarFormat::webVtt),
                testing::ElementsAre(timed(1000, 2500, "你好")));
    // In plain text, blank lines give no line. 说话人3 gives id 2 and is removed from the text, while
    // a label without a number stays part of the text.
    EXPECT_THAT(parseSidecarText("第一句\n\n说话人3：第二句\n说话人：第三句\n", SidecarFormat::plainText),
                testing::ElementsAre(plain("第一句"), plain("第二句", 2), plain("说话人：第三句")));
}

TEST(SidecarTranscriptTest, GivesEachStretchItsTextOrAPlaceholder)
{
    // Each stretch is {start ms, end ms, speaker}. A backwards cue at 66000 with end 1000 lands in
    // the third stretch by its start; its midpoint, 33500, would sit nearer the second stretch
    // (28500 past its end of 5000) than the third (33500 before 67000).
    const std::vector<VoicedStretch> stretches = {{500, 3000, 0}, {4000, 5000, 0}, {67000, 68500, 1}};
    using Texts = std::vector<std::tuple<std::string, std::int32_t, std::optional<std::string>>>;
    // Flattens each segment to text, speaker id and name, so a whole `Texts` vector can be
    // compared in one `EXPECT_EQ`.
    const auto texts = [&](const std::vector<SidecarLine>& lines) {
        Texts out;
        for (const ImportedSegmentText& t : segmentTexts(stretches, lines))
            out.emplace_back(t.text, t.speakerId, t.speakerName);
        return out;
    };
    // With no lines, each stretch gets generated text holding its 1-based number and its span as
    // mm:ss with seconds cut down: 500–3000 shows as 00:00–00:03 and 67000–68500 as 01:07–01:08.
    // Each stretch keeps its own speaker. In the next case, once a line names a speaker, the
    // stretches with no named line get -1. The lines at 1000 and 2500 both fall in the first
    // stretch and join with a space, and the line at 90000 goes to the third stretch, the nearest
    // one.
    EXPECT_EQ(texts({}), (Texts{{"〔模拟转写〕语音片段 1（00:00–00:03）", 0, std::nullopt},
                                {"〔模拟转写〕语音片段 2（00:04–00:05）", 0, std::nullopt},
                                {"〔模拟转写〕语音片段 3（01:07–01:08）", 1, std::nullopt}}))
        << "without a transcript's speakers the audio's stand";
    // A transcript that names speakers is the meeting's only source of them.
    EXPECT_EQ(texts({timed(1000, 2000, "甲"), timed(2500, 3500, "乙", 2, "王总"), timed(90000, 91000, "丙")}),
              (Texts{{"甲 乙", 2, "王总"},
                     {"〔模拟转写〕语音片段 2（00:04–00:05）", -1, std::nullopt},
                     {"丙", -1, std::nullopt}}));
    // Untimed lines are shared in order, one per stretch, and the lines left over join on the last
    // stretch. Only 二 carries a speaker, so the other stretches get -1.
    EXPECT_EQ(texts({plain("一"), plain("二", 4), plain("三"), plain("四")}),
              (Texts{{"一", -1, std::nullopt}, {"二", 4, std::nullopt}, {"三 四", -1, std::nullopt}}));
    // A cue that ends before it starts belongs where it starts, not halfway to its end.
    EXPECT_EQ(texts({timed(66000, 1000, "倒序")}), (Texts{{"〔模拟转写〕语音片段 1（00:00–00:03）", 0, std::nullopt},
                                                          {"〔模拟转写〕语音片段 2（00:04–00:05）", 0, std::nullopt},
                                                          {"倒序", 1, std::nullopt}}));
}

// Each process gets its own folder under the temp directory, emptied in `SetUp` and removed in
// `TearDown`, so files left from an earlier run are never taken as sidecars.
class SidecarFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("cf-sidecar-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The media file the sidecar lies beside; it need not exist.
    std::string mediaBeside(const std::string& sidecar, const std::string& bytes) const
    {
        // Writes the sidecar in binary so its bytes land as given, then returns the media path
        // with the same stem and `.wav`: "a.srt" gives ".../a.wav". The lookup is by stem, so
        // several sidecars can share one media file.
        std::ofstream(m_folder / sidecar, std::ios::binary) << bytes;
        return (m_folder / (sidecar.substr(0, sidecar.rfind('.')) + ".wav")).string();
    }

    fs::path m_folder;
};

// Each case uses its own stem so the sidecars never meet. All five encodings must give the same
// single line with speaker 0.
TEST_F(SidecarFileTest, ReadsEachEncodingATextMaterialMayHave)
{
    struct Case {
        std::string file;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"utf8.srt", "1\n00:00:01,000 --> 00:00:02,500\n说话人1：你好，开始吧\n"},
        {"bom.srt", "\xEF\xBB\xBF"
                    "1\n00:00:01,000 --> 00:00:02,500\n说话人1：你好，开始吧\n"},
        {"gbk.srt", "1\n00:00:01,000 --> 00:00:02,500\n"
                    "\xCB\xB5\xBB\xB0\xC8\xCB"
                    "1\xA3\xBA\xC4\xE3\xBA\xC3\xA3\xAC\xBF\xAA\xCA\xBC\xB0\xC9\n"},
        {"le.vtt", utf16(u"WEBVTT\n\n00:01.000 --> 00:02.500\n<v 说话人1>你好，开始吧\n", false)},
        {"be.srt", utf16(u"1\r\n00:00:01,000 --> 00:00:02,500\r\n说话人1：你好，开始吧\r\n", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_THAT(readSidecarTranscript(mediaBeside(c.file, c.bytes)),
                    testing::ElementsAre(timed(1000, 2500, "你好，开始吧", 0)));
    }
    // A `.txt` holding no UTF-8, which must come out as one untimed line with no speaker.
    const std::string plainText = mediaBeside(
        "gb.txt", "\xC4\xE3\xBA\xC3\xA3\xAC\xBD\xF1\xCC\xEC\xCE\xD2\xC3\xC7\xCC\xD6\xC2\xDB\xCF\xEE\xC4\xBF\xBD\xF8\xB6\xC8\n");
    EXPECT_THAT(readSidecarTranscript(plainText), testing::ElementsAre(plain("你好，今天我们讨论项目进度")));
    // A media file with no sidecar gives an empty list, not an error.
    EXPECT_TRUE(readSidecarTranscript((m_folder / "alone.wav").string()).empty()) << "no sidecar, no lines";
}

// Of a file's sidecars the first that gives lines is used; one that cannot
// be read only counts when none can.
TEST_F(SidecarFileTest, ASidecarThatCannotBeReadGivesWayToOneThatCan)
{
    // One byte over `kMaxSidecarBytes`; the file is grown after it is written empty, so the size
    // check refuses it without any content.
    const std::string tooLarge = mediaBeside("a.srt", "");
    fs::resize_file(m_folder / "a.srt", static_cast<std::uintmax_t>(kMaxSidecarBytes) + 1);
    mediaBeside("a.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\n<v 张三>好的\n");
    EXPECT_THAT(readSidecarTranscript(tooLarge), testing::ElementsAre(timed(1000, 2000, "好的", 0, "张三")));

    // Neither the undecodable `.srt` nor the header-only `.vtt` gives lines, so the `.txt` is
    // used, with 说话人2 giving id 1.
    const std::string garbled = mediaBeside("b.srt", "caf\xE9\xFF\n");
    mediaBeside("b.vtt", "WEBVTT\n");
    mediaBeside("b.txt", "说话人2：收到\n");
    EXPECT_THAT(readSidecarTranscript(garbled), testing::ElementsAre(plain("收到", 1)));
}

TEST_F(SidecarFileTest, ASidecarAtTheLimitIsRead)
{
    // Padding with newlines up to exactly `kMaxSidecarBytes` shows the limit is inclusive; one
    // byte more is refused below.
    std::string srt = "1\n00:00:01,000 --> 00:00:02,000\n说话人1：最后\n\n";
    srt.resize(static_cast<std::size_t>(kMaxSidecarBytes), '\n');
    EXPECT_THAT(readSidecarTranscript(mediaBeside("full.srt", srt)),
                testing::ElementsAre(timed(1000, 2000, "最后", 0)));
}

// A sidecar that is there but cannot be used stops the import with a
// message naming it; the stand-in's place holders never take its place.
TEST_F(SidecarFileTest, ASidecarThatCannotBeUsedIsRefusedByName)
{
    struct Case {
        std::string media;
        std::string message;
    };
    // Each media path creates its sidecar while the list is built. The cases are: NUL bytes mean
    // the content is not text; bytes no detector can name; a byte order mark followed by a single
    // byte, an odd length that cannot be UTF-16; a subtitle file without timings; a `.txt` holding
    // only whitespace; a file over the size limit; and a link that loops. Messages name the
    // sidecar, not the media file, and call `.srt` and `.vtt` subtitle files and `.txt` text
    // files.
    const std::vector<Case> cases = {
        {mediaBeside("binary.srt", std::string("\x01\x00\x02\x00", 4)),
         "无法读取字幕文件「binary.srt」：文件内容不是文本"},
        {mediaBeside("latin.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\ncaf\xE9\xFF\n"),
         "无法读取字幕文件「latin.vtt」：无法确定文本编码，请将文件另存为 UTF-8 编码后重试"},
        // "你好" in GBK reads as "斕疑" in Big5, and the detector names neither.
        {mediaBeside("short.txt", "\xC4\xE3\xBA\xC3\n"),
         "无法读取文本文件「short.txt」：无法确定文本编码，请将文件另存为 UTF-8 编码后重试"},
        {mediaBeside("odd.txt", "\xFF\xFE"
                                "a"),
         "无法读取文本文件「odd.txt」：UTF-16 文本已损坏"},
        {mediaBeside("nocues.srt", "只有文字，没有时间轴\n"),
         "字幕文件「nocues.srt」中没有可用的字幕内容，请修正或移走后重新导入"},
        // A .txt beside the media file holds text, not subtitles.
        {mediaBeside("blank.txt", " \n\n"), "文本文件「blank.txt」中没有可用的文字，请修正或移走后重新导入"},
        // Told by its size before a byte is read.
        {mediaBeside("big.srt", ""), "字幕文件「big.srt」超过 32 MB 的大小限制，请移走或精简后重新导入"},
        // Unreadable even for the superuser the tests may run as.
        {(m_folder / "loop.wav").string(), "无法读取字幕文件「loop.vtt」：无法访问该文件"},
    };
    // Grown here because `mediaBeside` created big.srt empty; resizing writes no bytes.
    fs::resize_file(m_folder / "big.srt", static_cast<std::uintmax_t>(kMaxSidecarBytes) + 1);
    // A relative link named loop.vtt that points at itself, so opening it fails whatever the
    // permissions; loop.wav needs no file of its own.
    fs::create_symlink("loop.vtt", m_folder / "loop.vtt");
    // Finding a sidecar reads nothing of it: what its bytes hold is told when it is read.
    const std::vector<SidecarFile> found = findSidecarFiles(cases[1].media);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().format, SidecarFormat::webVtt);
    EXPECT_EQ(found.front().problem, std::nullopt);
    // Every case must throw a `CoreError` with code `IMPORT_VALIDATION` and exactly the expected
    // message; a return records a failure instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        try {
            readSidecarTranscript(c.media);
            ADD_FAILURE() << "read";
        } catch (const CoreError& e) {
            EXPECT_EQ(e.wireCode(), "IMPORT_VALIDATION");
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
} // namespace cfcore
