// The import area through the core: a file made at run time becomes an
// ended meeting with a segment per voiced stretch and its note; what cannot
// be imported is refused or fails with its reason; an import the last run
// left behind is marked interrupted.

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "common/text_limits.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "hotwords/user_hotwords.h"
#include "runtime/scheduler.h"
#include "settings/settings_store.h"
#include "store/meeting_store.h"
#include "store/note_store.h"
#include "store/transcript_store.h"
#include "support/core_calls.h"
#include "support/media_fixtures.h"

namespace cfcore {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::onWorker;
using test::Posted;
using test::Reply;
using testing::HasSubstr;
using testing::Not;
using Error = std::pair<std::string, std::string>;

// One port follows meeting states for the whole suite. statesOf picks out one meeting's states by
// id.
std::int64_t s_statePort = 0;
// The folder name includes the process id, so concurrent runs do not share media files.
fs::path s_media;

// reply is the handler's immediate answer. items holds only the decoded value items of the
// progress stream. ended is true when the last posted message was the end of the stream.
struct Upload {
    Reply reply;
    std::vector<ImportProgress> items;
    bool ended = false;
};

class ImportHandlersTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The paced upload's 1.5 s become 75 ms, a note's 3–10 s up to 500 ms.
        Scheduler::instance().setSpeedFactor(20);
        // Later imports and the state subscription below depend on this core, so a failed open
        // stops the suite here.
        ASSERT_FALSE(test::openFreshCore("import").empty());
        s_statePort = test::openPort();
        call<void>([](Core& core, Call<void> c) {
            core.meetings.observeMeetingState(std::move(c), {0, test::sinkOn<MeetingState>(s_statePort)});
        });
        s_media = fs::temp_directory_path() / ("cf-import-files-" + std::to_string(::getpid()));
        fs::create_directories(s_media);
    }
    static void TearDownTestSuite() { fs::remove_all(s_media); }

    // One refusal case turns cloud features off, so each test turns them back on first.
    void SetUp() override { setCloudFeatures(true); }

    // Writes the switch straight into the database on the worker thread rather than through the
    // settings handler.
    static void setCloudFeatures(bool enabled)
    {
        onWorker([enabled] { writeSwitch(Core::instance().context.database(), kCloudFeaturesKey, enabled); });
    }
};

std::string mediaPath(const std::string& name)
{
    return (s_media / name).string();
}

// Starts an import and, when it was accepted, follows its stream to the end;
// `whileRunning` is called at every look at the stream until then, with the
// number of items posted so far.
Upload importFile(const std::string& path, const std::string& meetingId, std::vector<PreMeetingMaterialInput> materials = {},
                  const std::function<void(std::size_t posted)>& whileRunning = {}, const std::string& title = "周会")
{
    // A fresh port per import keeps the items of different imports apart.
    const std::int64_t itemsPort = test::openPort();
    Upload upload;
    upload.reply = call<std::string>([&](Core& core, Call<std::string> c) {
        core.importing.importAudioUpload(std::move(c), {0, path, meetingId, title, "", {{"张三", std::nullopt}},
                                                        std::move(materials), test::sinkOn<ImportProgress>(itemsPort)});
    });
    // A refused import has no stream, so only the reply is returned.
    if (upload.reply.action() != 0)
        return upload;
    // Polls until the latest message has first byte 2, the end of the stream. whileRunning sees
    // how many messages were posted at each poll.
    EXPECT_TRUE(test::waitFor([itemsPort, &whileRunning] {
        const auto posted = test::messagesOf(itemsPort);
        if (whileRunning)
            whileRunning(posted.size());
        return !posted.empty() && posted.back().bytes.front() == 2;
    }));
    // Only value items (first byte 0) are decoded. Any other message is neither decoded nor kept.
    for (const Posted& posted : test::messagesOf(itemsPort)) {
        if (posted.bytes.front() == 0)
            upload.items.push_back(Reply{posted.bytes, posted.place}.value<ImportProgress>());
        upload.ended = posted.bytes.front() == 2;
    }
    return upload;
}

std::vector<MeetingState> statesOf(const std::string& id)
{
    std::vector<MeetingState> states;
    // Skips empty messages and anything that is not a value item before decoding a state.
    for (const Posted& posted : test::messagesOf(s_statePort)) {
        if (posted.bytes.empty() || posted.bytes.front() != 0)
            continue;
        const MeetingState state = Reply{posted.bytes, posted.place}.value<MeetingState>();
        if (state.meetingId == id)
            states.push_back(state);
    }
    return states;
}

// Looks only at the latest state for the meeting, so an earlier state with the same status does
// not count.
bool reachedState(const std::string& id, MeetingStateStatus status)
{
    return test::waitFor([&] {
        const std::vector<MeetingState> states = statesOf(id);
        return !states.empty() && states.back().status == status;
    });
}

std::optional<StoredMeeting> storedMeeting(const std::string& id)
{
    std::optional<StoredMeeting> meeting;
    onWorker([&] { meeting = findMeeting(Core::instance().context.database(), id); });
    return meeting;
}

std::vector<TranscriptSegment> segmentsOf(const std::string& id)
{
    std::vector<TranscriptSegment> segments;
    onWorker([&] { segments = finalSegmentsOf(Core::instance().context.database(), id); });
    return segments;
}

std::vector<std::string> importedFiles()
{
    std::string folder;
    // The folder name is read on the worker thread. The files are listed from the test thread, and
    // a missing folder counts as empty.
    onWorker([&] { folder = Core::instance().context.accountFolder() + "/imports"; });
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// Segment starts come from where voice is found in the audio, so a 120 ms tolerance is allowed.
// The text must match exactly.
MATCHER_P2(SegmentAt, startMs, text, "")
{
    return std::abs(arg.startMs - startMs) <= 120 && arg.text == text;
}

// Each pair is a voiced stretch in milliseconds. The 200 ms gap between 2000 and 2200 does not
// split the first two bursts. The tests therefore expect three segments, at about 500 (through
// 3000), 4000 and 7000 ms.
const std::vector<test::ToneBurst> kPlan = {{500, 2000}, {2200, 3000}, {4000, 5000}, {7000, 8500}};

TEST_F(ImportHandlersTest, ImportsAWavWithItsSubtitlesIntoAnEndedMeetingWithItsNote)
{
    const std::string path = mediaPath("周会录音.wav");
    test::writeWav16kMono(path, test::burstAudio(10000, kPlan));
    // The sidecar shares the media file's stem. Its cues at 0.6–2.8, 4.1–4.9 and 7.2–8.3 s fall
    // inside the three stretches, and the speaker labels are to be stripped from the text.
    std::ofstream(mediaPath("周会录音.srt")) << "1\n00:00:00,600 --> 00:00:02,800\n说话人1：我们先看上周的进度\n\n"
                                               "2\n00:00:04,100 --> 00:00:04,900\n说话人1：好的\n\n"
                                               "3\n00:00:07,200 --> 00:00:08,300\n说话人2：下周发布\n";
    const std::string id = newUuidV4();
    const PreMeetingMaterialInput material{"m-1", "议程.md", FileType::md, "# 议程"};
    // The same material is passed twice. The first item reports that one was skipped as a
    // duplicate.
    const Upload upload = importFile(path, id, {material, material});

    EXPECT_EQ(upload.reply.value<std::string>(), id);
    ASSERT_TRUE(upload.ended);
    ASSERT_GE(upload.items.size(), 5u);
    EXPECT_EQ(upload.items.front(), ImportProgress{ImportProgress::MaterialsDedupSkipped{1}});
    const auto size = static_cast<std::uint64_t>(fs::file_size(path));
    std::vector<ImportProgress::Uploading> uploads;
    std::size_t at = 1;
    // The upload progress items follow the dedup item. The loop stops at the first item of another
    // kind.
    for (; at < upload.items.size(); ++at) {
        const auto* item = std::get_if<ImportProgress::Uploading>(&upload.items[at].value);
        if (!item)
            break;
        uploads.push_back(*item);
    }
    ASSERT_GE(uploads.size(), 3u);
    // The last upload item reports the whole file size, both as uploaded and as total.
    EXPECT_EQ(uploads.back(), (ImportProgress::Uploading{size, size}));
    for (std::size_t i = 1; i < uploads.size(); ++i)
        EXPECT_LE(uploads[i - 1].uploaded, uploads[i].uploaded);
    // Exactly three items follow the upload ones: upload completed, transcribing, completed.
    ASSERT_EQ(upload.items.size(), at + 3);
    // The stored object is named by an id of its own, never by the user's file name.
    const auto* completed = std::get_if<ImportProgress::UploadCompleted>(&upload.items[at].value);
    ASSERT_TRUE(completed);
    EXPECT_THAT(completed->objectKey, testing::MatchesRegex("imports/[0-9a-f-]{36}\\.wav#sha256=[0-9a-f]{64}"));
    // substr(8, 36) skips "imports/", which is 8 characters, and takes the 36-character id.
    EXPECT_TRUE(isUuidV4(completed->objectKey.substr(8, 36)));
    EXPECT_EQ(upload.items[at + 1], ImportProgress{ImportProgress::Transcribing{}});
    EXPECT_EQ(upload.items[at + 2], ImportProgress{ImportProgress::Completed{id}});

    ASSERT_TRUE(reachedState(id, MeetingStateStatus::ended));
    std::vector<MeetingStateStatus> statuses;
    for (const MeetingState& state : statesOf(id))
        statuses.push_back(state.status);
    // An import moves through importing and generating to ended, and no other state is posted for
    // it.
    EXPECT_EQ(statuses, (std::vector<MeetingStateStatus>{MeetingStateStatus::importing, MeetingStateStatus::generating,
                                                         MeetingStateStatus::ended}));

    const std::optional<StoredMeeting> meeting = storedMeeting(id);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->meeting.status, MeetingStatus::ended);
    EXPECT_EQ(meeting->meeting.source, "imported");
    EXPECT_EQ(meeting->meeting.title, "周会");
    // The meeting spans the audio's 10,000 ms, within 150 ms.
    EXPECT_NEAR(static_cast<double>(*meeting->meeting.endedAtMs - meeting->meeting.startedAtMs), 10000.0, 150.0);
    EXPECT_EQ(meeting->meeting.hasNote, 1);
    const std::vector<TranscriptSegment> segments = segmentsOf(id);
    EXPECT_THAT(segments, testing::ElementsAre(SegmentAt(500, "我们先看上周的进度"), SegmentAt(4000, "好的"),
                                               SegmentAt(7000, "下周发布")));
    ASSERT_EQ(segments.size(), 3u);
    // The third cue's second speaker label becomes speaker id 1.
    EXPECT_EQ(segments[2].speakerId, 1);

    // Once transcribed, no copy of the media stays behind.
    EXPECT_TRUE(importedFiles().empty());
}

std::string utf16le(const std::u16string& text)
{
    // FF FE is the UTF-16 little-endian byte order mark. Each unit is then written low byte first.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string storedNote(const std::string& id)
{
    std::string note;
    // A meeting with no note yields empty content instead of an absent value.
    onWorker([&] { note = findNote(Core::instance().context.database(), id).value_or(MeetingNote{}).content; });
    return note;
}

std::vector<Speaker> speakersOfMeeting(const std::string& id)
{
    std::vector<Speaker> speakers;
    onWorker([&] { speakers = speakersOf(Core::instance().context.database(), id); });
    return speakers;
}

// Subtitles saved by an editor in GBK, Big5 or UTF-16 are stored as the
// text they hold, never as their raw bytes or replaced by place holders.
TEST_F(ImportHandlersTest, SidecarsInOtherEncodingsAreStoredAsTheirText)
{
    struct Case {
        std::string sidecar;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> simplified = {"我们先看进度", "好的", "下周发布"};
    const std::vector<Case> cases = {
        // "1 / 0.6–2.8 s / 说话人1：我们先看进度", then "好的" and "下周发布" in GBK.
        {"编码甲.srt",
         "1\r\n00:00:00,600 --> 00:00:02,800\r\n"
         "\xCB\xB5\xBB\xB0\xC8\xCB"
         "1\xA3\xBA\xCE\xD2\xC3\xC7\xCF\xC8\xBF\xB4\xBD\xF8\xB6\xC8\r\n\r\n"
         "2\r\n00:00:04,100 --> 00:00:04,900\r\n\xBA\xC3\xB5\xC4\r\n\r\n"
         "3\r\n00:00:07,200 --> 00:00:08,300\r\n\xCF\xC2\xD6\xDC\xB7\xA2\xB2\xBC\r\n",
         simplified},
        {"编码乙.vtt",
         utf16le(u"WEBVTT\n\n00:00.600 --> 00:02.800\n说话人1：我们先看进度\n\n"
                 u"00:04.100 --> 00:04.900\n好的\n\n00:07.200 --> 00:08.300\n下周发布\n"),
         simplified},
        // "我們先看一下進度", "好的", "下週發佈新版本" in Big5, which reads as
        // GB18030 too, as other characters.
        {"编码丙.srt",
         "1\r\n00:00:00,600 --> 00:00:02,800\r\n\xA7\xDA\xAD\xCC\xA5\xFD\xAC\xDD\xA4@\xA4U\xB6i\xAB\xD7\r\n\r\n"
         "2\r\n00:00:04,100 --> 00:00:04,900\r\n\xA6n\xAA\xBA\r\n\r\n"
         "3\r\n00:00:07,200 --> 00:00:08,300\r\n\xA4U\xB6g\xB5o\xA7G\xB7s\xAA\xA9\xA5\xBB\r\n",
         {"我們先看一下進度", "好的", "下週發佈新版本"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sidecar);
        // The sidecar is found by sharing the media file's name up to the extension, so the stem
        // is cut at the last dot.
        const std::string stem = c.sidecar.substr(0, c.sidecar.rfind('.'));
        test::writeWav16kMono(mediaPath(stem + ".wav"), test::burstAudio(10000, kPlan));
        // Binary mode writes the bytes exactly as given, including the CR LF line ends.
        std::ofstream(mediaPath(c.sidecar), std::ios::binary) << c.bytes;
        const std::string id = newUuidV4();
        ASSERT_TRUE(importFile(mediaPath(stem + ".wav"), id).ended);
        ASSERT_TRUE(reachedState(id, MeetingStateStatus::ended));
        EXPECT_THAT(segmentsOf(id), testing::ElementsAre(SegmentAt(500, c.lines[0]), SegmentAt(4000, c.lines[1]),
                                                         SegmentAt(7000, c.lines[2])));
    }
}

// A WebVTT file's voices are the meeting's speakers, named as the user
// would have named them, and none of its markup reaches the transcript,
// the note, its to-dos or the title the note gives an untitled import.
TEST_F(ImportHandlersTest, AWebVttImportIsSpokenByItsVoicesWithoutItsMarkup)
{
    const std::string path = mediaPath("评审.wav");
    test::writeWav16kMono(path, test::burstAudio(10000, kPlan));
    std::ofstream(mediaPath("评审.vtt"))
        << "WEBVTT\n\n"
           "1\n00:00:00.600 --> 00:00:02.800 align:start position:10%\n"
           "<v.loud 张三>我们决定下季度的<b>预算报告</b>由王磊负责。</v>\n\n"
           "2\n00:00:04.100 --> 00:00:04.900\n<v 李四>预算报告下周五之前提交给财务部&amp;市场部。\n\n"
           "3\n00:00:07.200 --> 00:00:08.300\n<v 张三><c.highlight>市场部的推广方案</c>也要在<i>月底前</i>定稿。\n";
    const std::string id = newUuidV4();
    // A title of only a space counts as untitled.
    ASSERT_TRUE(importFile(path, id, {}, {}, " ").ended);
    ASSERT_TRUE(reachedState(id, MeetingStateStatus::ended));

    const std::vector<TranscriptSegment> segments = segmentsOf(id);
    EXPECT_THAT(segments, testing::ElementsAre(SegmentAt(500, "我们决定下季度的预算报告由王磊负责。"),
                                               SegmentAt(4000, "预算报告下周五之前提交给财务部&市场部。"),
                                               SegmentAt(7000, "市场部的推广方案也要在月底前定稿。")));
    ASSERT_EQ(segments.size(), 3u);
    // Speaker ids are given in order of each voice's first cue, so 张三 is 0 and 李四 is 1.
    EXPECT_EQ(segments[0].speakerId, 0);
    EXPECT_EQ(segments[1].speakerId, 1);
    EXPECT_EQ(segments[2].speakerId, 0) << "the same name is the same speaker";
    EXPECT_EQ(speakersOfMeeting(id), (std::vector<Speaker>{{0, id, "张三"}, {1, id, "李四"}}));

    const std::optional<StoredMeeting> meeting = storedMeeting(id);
    ASSERT_TRUE(meeting);
    // The note gave the untitled import its title, and the meeting is marked as having a generated
    // title.
    EXPECT_EQ(meeting->meeting.titleGenerated, 1);
    EXPECT_NE(meeting->meeting.title, "评审") << "the note named it from what was said";
    const std::string note = storedNote(id);
    ASSERT_FALSE(note.empty());
    const auto actionItems = call<std::vector<ActionItemRow>>([](Core& core, Call<std::vector<ActionItemRow>> c) {
                                 core.notes.listOpenActionItems(std::move(c), {});
                             }).value<std::vector<ActionItemRow>>();
    // The title, the note and this meeting's to-do texts with their owners are all checked for
    // leftover markup below.
    std::vector<std::string> texts = {meeting->meeting.title, note};
    for (const ActionItemRow& item : actionItems) {
        if (item.meetingId == id)
            texts.push_back(item.text + " " + item.owner);
    }
    EXPECT_GT(texts.size(), 2u) << "the note found to-dos";
    for (const std::string& text : texts) {
        for (const char* markup : {"<v", "v 张三", "v 李四", "</", "<b>", "<c.", "<i>", "&amp;", "align:"})
            EXPECT_THAT(text, Not(HasSubstr(markup)));
    }
}

// A SubRip file's markup (its tags, the override blocks some players
// read) reaches neither the transcript nor the note, its to-dos or the
// title: the to-do keeps the owner its cue names.
TEST_F(ImportHandlersTest, ASubRipImportIsStoredWithoutItsMarkup)
{
    const std::string path = mediaPath("字幕标记.wav");
    test::writeWav16kMono(path, test::burstAudio(10000, kPlan));
    std::ofstream(mediaPath("字幕标记.srt"))
        << "1\n00:00:00,600 --> 00:00:02,800\n<i>大家好</i>，今天讨论<b>发布计划</b>。\n\n"
           "2\n00:00:04,100 --> 00:00:04,900\n{\\an8}张三负责整理需求文档，周五之前完成。\n\n"
           "3\n00:00:07,200 --> 00:00:08,300\n<font color=\"#ffff00\">李四</font>负责评估{\\i1}风险{\\i0}。\n";
    const std::string id = newUuidV4();
    ASSERT_TRUE(importFile(path, id, {}, {}, " ").ended);
    ASSERT_TRUE(reachedState(id, MeetingStateStatus::ended));

    EXPECT_THAT(segmentsOf(id), testing::ElementsAre(SegmentAt(500, "大家好，今天讨论发布计划。"),
                                                     SegmentAt(4000, "张三负责整理需求文档，周五之前完成。"),
                                                     SegmentAt(7000, "李四负责评估风险。")));
    const std::optional<StoredMeeting> meeting = storedMeeting(id);
    ASSERT_TRUE(meeting);
    const auto actionItems = call<std::vector<ActionItemRow>>([](Core& core, Call<std::vector<ActionItemRow>> c) {
                                 core.notes.listOpenActionItems(std::move(c), {});
                             }).value<std::vector<ActionItemRow>>();
    std::vector<std::string> owners;
    std::vector<std::string> texts = {meeting->meeting.title, storedNote(id)};
    for (const ActionItemRow& item : actionItems) {
        if (item.meetingId != id)
            continue;
        owners.push_back(item.owner);
        texts.push_back(item.text);
    }
    // The owner comes from the cue whose override block was removed.
    EXPECT_THAT(owners, testing::Contains("张三"));
    for (const std::string& text : texts) {
        // The list covers SubRip tags, the font tag and the {\...} override blocks, each piece
        // searched separately.
        for (const char* markup : {"<i>", "</", "<b>", "<font", "{\\", "an8}", "i1}", "i0}"})
            EXPECT_THAT(text, Not(HasSubstr(markup)));
    }
}

// A sidecar that is there but cannot be used stops the import with its
// name, instead of a transcript of place holders: one too large is refused
// before anything is stored, one that cannot be decoded or holds no cue
// fails the import as soon as it is read.
TEST_F(ImportHandlersTest, ASidecarThatCannotBeUsedStopsTheImportByName)
{
    const auto writeMedia = [](const std::string& stem) {
        test::writeWav16kMono(mediaPath(stem + ".wav"), test::burstAudio(2000, {{200, 1500}}));
        return mediaPath(stem + ".wav");
    };
    const std::string tooLarge = writeMedia("超大");
    std::ofstream(mediaPath("超大.srt")) << "1\n00:00:00,200 --> 00:00:01,500\n你好\n";
    // 64ull << 20 is 64 MiB, twice the 32 MB limit. resize_file pads the file with zero bytes.
    fs::resize_file(mediaPath("超大.srt"), 64ull << 20);
    const std::string id = newUuidV4();
    // Too large is refused in the reply itself. No stream starts and no meeting row is written.
    EXPECT_EQ(importFile(tooLarge, id).reply.error(),
              (Error{"IMPORT_VALIDATION", "字幕文件「超大.srt」超过 32 MB 的大小限制，请移走或精简后重新导入"}));
    EXPECT_FALSE(storedMeeting(id));

    const std::string garbled = writeMedia("乱码");
    // The bytes after "caf" are not valid UTF-8.
    std::ofstream(mediaPath("乱码.vtt"), std::ios::binary) << "WEBVTT\n\n00:00.200 --> 00:01.500\ncaf\xE9\xFF\n";
    const std::string cueless = writeMedia("无字幕");
    // Text with no timing line gives no cue at all.
    std::ofstream(mediaPath("无字幕.srt")) << "这里只有文字，没有时间轴\n";
    const std::vector<std::pair<std::string, std::string>> failing = {
        {garbled, "无法读取字幕文件「乱码.vtt」：无法确定文本编码，请将文件另存为 UTF-8 编码后重试"},
        {cueless, "字幕文件「无字幕.srt」中没有可用的字幕内容，请修正或移走后重新导入"},
    };
    for (const auto& [media, message] : failing) {
        SCOPED_TRACE(media);
        const std::string failedId = newUuidV4();
        const Upload upload = importFile(media, failedId);
        ASSERT_TRUE(upload.ended);
        ASSERT_FALSE(upload.items.empty());
        // These two pass the call and fail inside the stream. The last item names the file and its
        // reason, the meeting ends aborted, and no segments are kept.
        EXPECT_EQ(upload.items.back(), (ImportProgress{ImportProgress::Failed{failedId, message}}));
        ASSERT_TRUE(reachedState(failedId, MeetingStateStatus::aborted));
        EXPECT_TRUE(segmentsOf(failedId).empty());
    }
}

// A plain-text transcript of one endless line becomes as many segments as
// the segment limit needs, in order, sharing the stretch's time; nothing of
// the text is lost.
TEST_F(ImportHandlersTest, ALineLongerThanASegmentIsSplitAcrossItsStretch)
{
    const std::string path = mediaPath("长段落.wav");
    test::writeWav16kMono(path, test::burstAudio(4000, {{500, 3500}}));
    std::string line;
    // The sentence is 9 code points, so 1200 copies give 10,800 code points on a single line.
    for (int i = 0; i < 1200; ++i)
        line += "我们讨论一下进度。";
    std::ofstream(mediaPath("长段落.txt")) << line << "\n";
    const std::string id = newUuidV4();
    const Upload upload = importFile(path, id);
    ASSERT_TRUE(upload.ended);
    ASSERT_TRUE(reachedState(id, MeetingStateStatus::ended));

    const std::vector<TranscriptSegment> segments = segmentsOf(id);
    ASSERT_EQ(segments.size(), 3u) << "10,800 code points";
    std::string joined;
    std::int64_t previousEnd = segments.front().startMs;
    for (const TranscriptSegment& segment : segments) {
        EXPECT_LE(utf8CodePoints(segment.text), kMaxSegmentTextCodePoints);
        // "。" is three bytes in UTF-8, so the last three bytes are compared.
        EXPECT_TRUE(segment.text.empty() || segment.text.substr(segment.text.size() - 3) == "。")
            << "cut after a sentence";
        // Segments split from one stretch follow each other without gaps, the first starting where
        // the stretch starts.
        EXPECT_EQ(segment.startMs, previousEnd);
        EXPECT_GT(segment.endMs, segment.startMs);
        previousEnd = segment.endMs;
        joined += segment.text;
    }
    // Joining the segments gives back the line exactly, so the split drops nothing.
    EXPECT_EQ(joined, line);
    EXPECT_NEAR(static_cast<double>(segments.front().startMs), 500.0, 120.0);
    EXPECT_NEAR(static_cast<double>(segments.back().endMs), 3500.0, 120.0);
}

TEST_F(ImportHandlersTest, TheMediaNeverLiesOnDiskBesideTheAccountWhileImporting)
{
    const std::string path = mediaPath("董事会.wav");
    test::writeWav16kMono(path, test::burstAudio(10000, kPlan));
    std::string account;
    onWorker([&] { account = Core::instance().context.accountFolder(); });
    // Live audio is sealed before it reaches the disk; an import's media
    // must not be kept there in the clear either, not even for a moment.
    std::vector<std::string> seen;
    // Runs at every poll of the progress stream. The error_code form of the walk stops quietly if
    // a file vanishes mid-walk instead of throwing.
    const auto look = [&](std::size_t) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(account, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.find(".wav") != std::string::npos)
                seen.push_back(it->path().string());
        }
    };
    const std::string id = newUuidV4();
    const Upload upload = importFile(path, id, {}, look);
    ASSERT_TRUE(upload.ended);
    ASSERT_TRUE(reachedState(id, MeetingStateStatus::ended));
    EXPECT_THAT(seen, testing::IsEmpty());
    EXPECT_EQ(segmentsOf(id).size(), 3u);
}

TEST_F(ImportHandlersTest, AnMp3WithoutTranscriptGetsNumberedPlaceholders)
{
    const std::string path = mediaPath("talk.mp3");
    // Produces no file and skips the test when the encoder is not available.
    if (!test::encodeAudio(path, "libmp3lame", test::burstAudio(10000, kPlan)))
        GTEST_SKIP() << "no MP3 encoder";
    const std::string id = newUuidV4();
    // Untitled: named by its file, never by a place holder.
    const Upload upload = importFile(path, id, {}, {}, " ");
    ASSERT_TRUE(upload.ended);
    ASSERT_TRUE(reachedState(id, MeetingStateStatus::ended));
    // With no sidecar, each stretch gets a numbered placeholder with its minutes:seconds range.
    // The first spans the merged stretch from 00:00 to 00:03.
    EXPECT_THAT(segmentsOf(id), testing::ElementsAre(SegmentAt(500, "〔模拟转写〕语音片段 1（00:00–00:03）"),
                                                     SegmentAt(4000, "〔模拟转写〕语音片段 2（00:04–00:05）"),
                                                     SegmentAt(7000, "〔模拟转写〕语音片段 3（00:07–00:08）")));
    const std::optional<StoredMeeting> meeting = storedMeeting(id);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->meeting.title, "talk");
    EXPECT_EQ(meeting->meeting.titleGenerated, 0) << "the file's name is no title the AI generated";
    std::string note;
    onWorker([&] { note = findNote(Core::instance().context.database(), id).value_or(MeetingNote{}).content; });
    // The note heading uses the file-stem title, and placeholders never become points in the note.
    EXPECT_TRUE(note.starts_with("# 会议纪要：talk\n")) << note;
    EXPECT_THAT(note, Not(HasSubstr("语音片段"))) << "no place holder is a point";
}

TEST_F(ImportHandlersTest, SilenceAndNonMediaFailWithTheirReason)
{
    // An empty plan writes 4000 ms with no voiced stretch.
    test::writeWav16kMono(mediaPath("silence.wav"), test::burstAudio(4000, {}));
    std::ofstream(mediaPath("renamed.mp3")) << "只是一个改了扩展名的文本文件\n";
    struct Case {
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"silence.wav", "未检测到语音"},
        {"renamed.mp3", "无法读取该文件中的音频，文件可能已损坏或不是有效的音视频文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string id = newUuidV4();
        const Upload upload = importFile(mediaPath(c.file), id);
        ASSERT_TRUE(upload.ended);
        ASSERT_FALSE(upload.items.empty());
        EXPECT_EQ(upload.items.back(), (ImportProgress{ImportProgress::Failed{id, c.message}}));
        ASSERT_TRUE(reachedState(id, MeetingStateStatus::aborted));
        // The aborted state carries the same message as the failed stream item.
        EXPECT_EQ(statesOf(id).back().message, c.message);
        EXPECT_EQ(storedMeeting(id)->meeting.status, MeetingStatus::aborted);
        EXPECT_TRUE(segmentsOf(id).empty());
        // Even a failed import leaves no copy of the media in the account's imports folder.
        EXPECT_TRUE(importedFiles().empty());
    }
}

// An untitled import is named by its file (without the extension), which
// is not marked generated: a failed one keeps that name, a transcribed
// one's note gives it a better one from what was said, marked generated.
TEST_F(ImportHandlersTest, AnUntitledImportIsKnownByItsFileNameUntilItsNoteNamesIt)
{
    test::writeWav16kMono(mediaPath("静音.wav"), test::burstAudio(3000, {}));
    test::writeWav16kMono(mediaPath("季度复盘.wav"), test::burstAudio(10000, kPlan));
    std::ofstream(mediaPath("季度复盘.txt")) << "我们决定下季度的预算报告由王磊负责。\n"
                                               "预算报告下周五之前提交给财务部。\n"
                                               "市场部的推广方案也要在月底前定稿。\n";
    struct Case {
        std::string file;
        MeetingStateStatus end;
        bool keepsFileName;
    };
    const std::vector<Case> cases = {
        {"静音.wav", MeetingStateStatus::aborted, true},
        {"季度复盘.wav", MeetingStateStatus::ended, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string id = newUuidV4();
        const Upload upload = importFile(mediaPath(c.file), id, {}, {}, " ");
        ASSERT_TRUE(upload.ended);
        ASSERT_TRUE(reachedState(id, c.end));
        const std::optional<StoredMeeting> meeting = storedMeeting(id);
        ASSERT_TRUE(meeting);
        const std::string stem = c.file.substr(0, c.file.rfind('.'));
        if (c.keepsFileName)
            EXPECT_EQ(meeting->meeting.title, stem);
        else
            EXPECT_NE(meeting->meeting.title, stem) << "the note named it from what was said";
        EXPECT_FALSE(meeting->meeting.title.empty());
        // Only a title taken from the note is marked generated. The file stem is not.
        EXPECT_EQ(meeting->meeting.titleGenerated, c.keepsFileName ? 0 : 1);
    }
}

TEST_F(ImportHandlersTest, RefusesWhatCannotBeImportedBeforeAnyRowIsWritten)
{
    const std::string wav = mediaPath("ok.wav");
    test::writeWav16kMono(wav, test::burstAudio(2000, {{200, 1500}}));
    std::ofstream(mediaPath("notes.docx")) << "x";
    struct Case {
        std::string path;
        std::string meetingId;
        bool cloud = true;
        std::string code;
    };
    // The cases cover an unsupported extension, a missing file, a folder, a relative path, a
    // meeting id that is not a UUID, and cloud features being off. Each is refused in the reply.
    const std::vector<Case> cases = {
        {mediaPath("notes.docx"), newUuidV4(), true, "IMPORT_VALIDATION"},
        {mediaPath("absent.wav"), newUuidV4(), true, "IMPORT_VALIDATION"},
        {s_media.string(), newUuidV4(), true, "IMPORT_VALIDATION"},
        // Taken against the core's working folder it would name a file the user never chose.
        {fs::relative(wav).string(), newUuidV4(), true, "IMPORT_VALIDATION"},
        {wav, "../../escape", true, "BAD_REQUEST"},
        {wav, newUuidV4(), false, "CLOUD_DISABLED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.meetingId);
        setCloudFeatures(c.cloud);
        const Upload upload = importFile(c.path, c.meetingId);
        EXPECT_EQ(upload.reply.error().first, c.code);
        // None of these refusals leaves a meeting row. The last case leaves cloud features off
        // until the next SetUp.
        EXPECT_FALSE(storedMeeting(c.meetingId));
    }
}

TEST_F(ImportHandlersTest, AnImportLeftByTheLastRunIsMarkedInterrupted)
{
    const std::string id = newUuidV4();
    std::string dbPath;
    std::filesystem::path leftCopy;
    onWorker([&] {
        Database& db = Core::instance().context.database();
        dbPath = db.path();
        // The row is written straight into the database, as a run that stopped mid-import would
        // have left it.
        Meeting meeting{};
        meeting.id = id;
        meeting.status = MeetingStatus::importing;
        meeting.source = "imported";
        meeting.startedAtMs = Scheduler::instance().nowMs();
        writeMeeting(db, meeting);
        // The copy the killed run was writing.
        const std::filesystem::path imports = std::filesystem::path(dbPath).parent_path() / "imports";
        std::filesystem::create_directories(imports);
        leftCopy = imports / (newUuidV4() + ".wav");
        std::ofstream(leftCopy) << "RIFF";
        // Installing a new Database on the same path stands in for the next run. Opening it marks
        // the row aborted, removes the stray copy and posts the interruption reason.
        Core::instance().context.setDatabase(std::make_unique<Database>(dbPath));
    });
    EXPECT_FALSE(std::filesystem::exists(leftCopy));
    EXPECT_EQ(storedMeeting(id)->meeting.status, MeetingStatus::aborted);
    ASSERT_FALSE(statesOf(id).empty());
    EXPECT_EQ(statesOf(id).back().status, MeetingStateStatus::aborted);
    EXPECT_EQ(statesOf(id).back().message, "导入在应用退出时中断，请重新导入");
}

// Why an import failed is kept with its meeting: every later opening of
// the account tells it again, for the screens that show the import, and
// an interruption is told by its own reason from then on.
TEST_F(ImportHandlersTest, AFailedImportIsToldByItsReasonInEveryLaterRun)
{
    test::writeWav16kMono(mediaPath("无声.wav"), test::burstAudio(4000, {}));
    const std::string silent = newUuidV4();
    // An import that really failed gives the stored reason that each reopening below has to
    // repeat.
    ASSERT_TRUE(importFile(mediaPath("无声.wav"), silent).ended);
    ASSERT_TRUE(reachedState(silent, MeetingStateStatus::aborted));

    // One the last run left importing, and one an earlier version failed
    // without keeping why.
    const std::string interrupted = newUuidV4();
    const std::string unexplained = newUuidV4();
    std::string dbPath;
    onWorker([&] {
        Database& db = Core::instance().context.database();
        dbPath = db.path();
        // Both rows are written directly. Neither has a reason stored with it.
        for (const auto& [id, status] : {std::pair{interrupted, MeetingStatus::importing},
                                         std::pair{unexplained, MeetingStatus::aborted}}) {
            Meeting meeting{};
            meeting.id = id;
            meeting.status = status;
            meeting.source = "imported";
            meeting.startedAtMs = Scheduler::instance().nowMs();
            writeMeeting(db, meeting);
        }
    });
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("opening " + std::to_string(run));
        // The silent meeting's earlier states are counted first, so the wait below sees only what
        // this opening posted.
        const std::size_t toldBefore = statesOf(silent).size();
        onWorker([&] { Core::instance().context.setDatabase(std::make_unique<Database>(dbPath)); });
        ASSERT_TRUE(test::waitFor([&] { return statesOf(silent).size() > toldBefore; }));
        EXPECT_EQ(statesOf(silent).back().status, MeetingStateStatus::aborted);
        EXPECT_EQ(statesOf(silent).back().message, "未检测到语音");
        // The interrupted meeting is told once per opening, so after run n it has n states.
        ASSERT_TRUE(test::waitFor([&] { return statesOf(interrupted).size() == static_cast<std::size_t>(run); }));
        EXPECT_EQ(statesOf(interrupted).back().message, "导入在应用退出时中断，请重新导入");
        EXPECT_TRUE(statesOf(unexplained).empty()) << "no reason is made up for it";
        EXPECT_EQ(storedMeeting(interrupted)->meeting.status, MeetingStatus::aborted);
    }
}

TEST_F(ImportHandlersTest, ImportHotwordsStartWithTheUsersWordsThenTermsOfRecentMeetings)
{
    onWorker([] {
        Database& db = Core::instance().context.database();
        for (int i = 0; i < 2; ++i) {
            Meeting meeting{};
            meeting.id = newUuidV4();
            meeting.title = "灰度发布评审";
            meeting.status = MeetingStatus::ended;
            meeting.source = "live";
            // Adding i gives the two meetings distinct start times.
            meeting.startedAtMs = Scheduler::instance().nowMs() + i;
            meeting.hotwords = std::vector<Hotword>{{"OKR", 3}};
            writeMeeting(db, meeting);
        }
        addUserHotword(db, "", "飞书", Scheduler::instance().nowMs());
    });
    const auto hotwords = call<std::vector<Hotword>>([](Core& core, Call<std::vector<Hotword>> c) {
                              core.importing.buildImportHotwords(std::move(c), {});
                          }).value<std::vector<Hotword>>();
    ASSERT_GE(hotwords.size(), 3u);
    // The user's word comes first with its own weight. The stored meeting hotwords and the meeting
    // titles follow.
    EXPECT_EQ(hotwords[0], (Hotword{"飞书", kUserHotwordWeight}));
    EXPECT_EQ(hotwords[1].word, "OKR");
    EXPECT_THAT(hotwords, testing::Contains(testing::Field(&Hotword::word, "灰度发布评审")));
}


// The file is read once, as it was when the upload began: moving it away
// or deleting it while the import runs (the upload took it already) still
// gives its meeting, with its whole transcript.
TEST_F(ImportHandlersTest, AFileMovedAwayWhileImportingStillBecomesItsMeeting)
{
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> takeAway;
    };
    const std::vector<Case> cases = {
        {"删除.wav", [](const std::string& path) { fs::remove(path); }},
        {"移走.wav", [](const std::string& path) { fs::rename(path, path + ".moved"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = mediaPath(c.name);
        test::writeWav16kMono(path, test::burstAudio(10000, kPlan));
        const std::string id = newUuidV4();
        bool takenAway = false;
        // Once the upload has begun, so that the file was there to be chosen and opened.
        const Upload upload = importFile(path, id, {}, [&](std::size_t posted) {
            if (!takenAway && posted > 0) {
                c.takeAway(path);
                takenAway = true;
            }
        });
        ASSERT_TRUE(upload.ended);
        ASSERT_TRUE(takenAway);
        ASSERT_FALSE(upload.items.empty());
        EXPECT_EQ(upload.items.back(), ImportProgress{ImportProgress::Completed{id}});
        ASSERT_TRUE(reachedState(id, MeetingStateStatus::ended));
        EXPECT_EQ(segmentsOf(id).size(), 3u);
        const std::optional<StoredMeeting> meeting = storedMeeting(id);
        ASSERT_TRUE(meeting);
        // The meeting still covers the full 10,000 ms of audio, within 150 ms, as read before the
        // file went away.
        EXPECT_NEAR(static_cast<double>(*meeting->meeting.endedAtMs - meeting->meeting.startedAtMs), 10000.0, 150.0);
    }
}

} // namespace
} // namespace cfcore
