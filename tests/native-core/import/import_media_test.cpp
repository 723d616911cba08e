// The import's pieces below the handlers: the checks of a chosen file, the
// decoding of media made at run time and the voiced stretches found in it.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <sodium.h>

#include "common/core_error.h"
#include "import/import_file.h"
#include "import/media_decoder.h"
#include "import/voice_stretches.h"
#include "support/media_fixtures.h"

namespace cfcore {
namespace {

namespace fs = std::filesystem;
using test::ToneBurst;

class ImportMediaTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("cf-import-media-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string pathOf(const std::string& name) const { return (m_folder / name).string(); }
    std::string writeText(const std::string& name, const std::string& content) const
    {
        std::ofstream(pathOf(name), std::ios::binary) << content;
        return pathOf(name);
    }

    fs::path m_folder;
};

std::vector<VoicedStretch> stretchesOf(const std::string& path, std::int64_t* durationMs = nullptr)
{
    VoiceScan scan = scanVoice(path);
    if (durationMs)
        *durationMs = scan.durationMs;
    return std::move(scan.stretches);
}

MATCHER_P3(StretchNear, startMs, endMs, speakerId, "")
{
    return std::abs(arg.startMs - startMs) <= 120 && std::abs(arg.endMs - endMs) <= 120 && arg.speakerId == speakerId;
}

// Bursts 0.5–2 s and 2.2–3 s (a 200 ms gap: one stretch), then after a
// pause of 1 s the same speaker, then after 2 s of silence the other one.
const std::vector<ToneBurst> kPlan = {{500, 2000}, {2200, 3000}, {4000, 5000}, {7000, 8500}};
const std::int64_t kPlanLengthMs = 10000;

TEST_F(ImportMediaTest, DecodesEachFormatIntoTheVoicedStretchesAndSpeakers)
{
    const std::vector<std::int16_t> audio = test::burstAudio(kPlanLengthMs, kPlan);
    struct Format {
        std::string name;
        std::string encoder;
    };
    const std::vector<Format> formats = {{"a.wav", ""}, {"b.mp3", "libmp3lame"}, {"c.flac", "flac"},
                                         {"d.ogg", "libvorbis"}, {"e.m4a", "aac"}};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string path = pathOf(format.name);
        if (format.encoder.empty())
            test::writeWav16kMono(path, audio);
        else if (!test::encodeAudio(path, format.encoder, audio)) {
            std::cout << "no " << format.encoder << " encoder; " << format.name << " left out\n";
            continue;
        }
        std::int64_t duration = 0;
        EXPECT_THAT(stretchesOf(path, &duration),
                    testing::ElementsAre(StretchNear(500, 3000, 0), StretchNear(4000, 5000, 0),
                                         StretchNear(7000, 8500, 1)));
        EXPECT_NEAR(static_cast<double>(duration), 10000.0, 150.0);
    }
}

TEST_F(ImportMediaTest, SilenceHasNoStretchAndNonMediaDoesNotDecode)
{
    const std::string silent = pathOf("silent.wav");
    test::writeWav16kMono(silent, test::burstAudio(5000, {}));
    EXPECT_TRUE(stretchesOf(silent).empty());

    for (const std::string& content : {std::string("这不是音频文件，只是改了扩展名的文本。\n"), std::string()}) {
        const std::string renamed = writeText("notes.mp3", content);
        EXPECT_THROW(stretchesOf(renamed), MediaDecodeError);
    }
    EXPECT_THROW(stretchesOf(pathOf("missing.wav")), MediaDecodeError);
}

// MP3 files joined end to end (as recorders that split and tools that cat
// do) may change rate and channels between frames: each part is decoded at
// its own rate, in its own time, and a part with fewer channels than the
// first is no fault.
TEST_F(ImportMediaTest, DecodesAStreamWhoseRateAndChannelsChangeMidway)
{
    const test::EncodedShape wide{44100, 2};
    const test::EncodedShape narrow{16000, 1};
    struct Joined {
        std::string name;
        test::EncodedShape first;
        test::EncodedShape second;
    };
    const std::vector<Joined> cases = {{"wide-then-narrow.mp3", wide, narrow}, {"narrow-then-wide.mp3", narrow, wide}};
    for (const Joined& c : cases) {
        SCOPED_TRACE(c.name);
        std::string joined;
        for (const test::EncodedShape& shape : {c.first, c.second}) {
            const std::string part = pathOf("part.mp3");
            if (!test::encodeAudio(part, "libmp3lame", test::burstAudio(4000, {{500, 3000}}, shape.sampleRate), shape))
                GTEST_SKIP() << "no MP3 encoder";
            std::ifstream in(part, std::ios::binary);
            joined.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string path = writeText(c.name, joined);
        std::int64_t duration = 0;
        const std::vector<VoicedStretch> stretches = stretchesOf(path, &duration);
        // Each part brings its encoder's delay and padding, a few frames.
        EXPECT_NEAR(static_cast<double>(duration), 8000.0, 250.0);
        ASSERT_EQ(stretches.size(), 2u);
        EXPECT_NEAR(static_cast<double>(stretches[0].startMs), 500.0, 150.0);
        EXPECT_NEAR(static_cast<double>(stretches[0].endMs), 3000.0, 150.0);
        EXPECT_NEAR(static_cast<double>(stretches[1].startMs), 4500.0, 250.0);
        EXPECT_NEAR(static_cast<double>(stretches[1].endMs), 7000.0, 250.0);
    }
}

// Playlists and concat lists pass for media by their content whatever
// their name: the decoder reads the one file the user chose and never a
// file such a list names.
TEST_F(ImportMediaTest, NeverReadsAFileThatTheChosenFileNames)
{
    fs::create_directories(m_folder / "elsewhere");
    const std::string other = (m_folder / "elsewhere" / "private.mp3").string();
    if (!test::encodeAudio(other, "libmp3lame", test::burstAudio(3000, {{500, 2500}})))
        GTEST_SKIP() << "no MP3 encoder";
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"relative.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3,\nelsewhere/private.mp3\n#EXT-X-ENDLIST\n"},
        {"absolute.m4a", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3,\n" + other + "\n#EXT-X-ENDLIST\n"},
        {"listed.wav", "ffconcat version 1.0\nfile elsewhere/private.mp3\n"},
    };
    for (const auto& [name, content] : lists) {
        SCOPED_TRACE(name);
        const std::string path = writeText(name, content);
        try {
            const std::vector<VoicedStretch> stretches = stretchesOf(path);
            ADD_FAILURE() << "decoded " << stretches.size() << " stretches of another file";
        } catch (const MediaDecodeError& e) {
            EXPECT_STREQ(e.what(), "无法读取该文件中的音频，文件可能已损坏或不是有效的音视频文件");
        }
    }
    // The chosen file itself is read as before.
    EXPECT_EQ(stretchesOf(other).size(), 1u);
}

TEST_F(ImportMediaTest, StopsAtTheDurationLimit)
{
    const std::string path = pathOf("long.wav");
    test::writeWav16kMono(path, test::burstAudio(kPlanLengthMs, kPlan));
    EXPECT_EQ(scanVoice(path, kPlanLengthMs + 100).durationMs, kPlanLengthMs);
    try {
        scanVoice(path, 3000);
        ADD_FAILURE() << "decoded past the limit";
    } catch (const MediaDecodeError& e) {
        EXPECT_THAT(e.what(), testing::StartsWith("音视频时长超过"));
    }
}

TEST_F(ImportMediaTest, ChecksTheChosenFile)
{
    writeText("talk.MP3", "x");
    writeText("talk.wav", std::string(2000, 'x'));
    writeText("film.mkv", std::string(2000, 'x'));
    writeText("empty.wav", "");
    writeText("notes.docx", "x");
    fs::create_directories(m_folder / "folder.mp3");
    const ImportFile upper = validateImportFile(pathOf("talk.MP3"));
    EXPECT_EQ(upper.extension, "mp3");
    EXPECT_EQ(upper.size, 1u);
    EXPECT_EQ(validateImportFile(pathOf("film.mkv"), 1000, 3000).size, 2000u);

    struct Refused {
        std::string path;
        std::string message;
    };
    const std::vector<Refused> refused = {
        {"", "未选择要导入的文件"},
        {pathOf("missing.wav"), "文件不存在或无法访问：missing.wav"},
        {pathOf("notes.docx"), "不支持该文件格式，请选择音频（mp3、wav、m4a 等）或视频（mp4、mov、mkv 等）文件"},
        {pathOf("talk."), "不支持该文件格式，请选择音频（mp3、wav、m4a 等）或视频（mp4、mov、mkv 等）文件"},
        {pathOf("folder.mp3"), "所选路径不是普通文件：folder.mp3"},
        {pathOf("empty.wav"), "文件为空，无法导入"},
        {pathOf("talk.wav"), "音频文件超过 0 MB 的大小限制"},
        // Relative to the core's working folder, not to anything the user chose.
        {"talk.wav", "只能导入本机上的文件"},
        {fs::relative(pathOf("talk.wav")).string(), "只能导入本机上的文件"},
        {"file://" + pathOf("talk.wav"), "只能导入本机上的文件"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.path);
        try {
            validateImportFile(r.path, 1000, 3000);
            ADD_FAILURE() << "accepted";
        } catch (const CoreError& e) {
            EXPECT_EQ(e.wireCode(), "IMPORT_VALIDATION");
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    EXPECT_EQ(kImportExtensions.size(), 21u);
}

// A file that grows after it was checked is read no further than its
// kind may hold: an endless one ends the upload at the limit.
TEST_F(ImportMediaTest, PacedUploadStopsWhereTheFileOutgrowsItsLimit)
{
    const std::string path = writeText("growing.wav", std::string(1024 * 1024, 'x'));
    ImportFile file = validateImportFile(path, 2 * 1024 * 1024, 3 * 1024 * 1024);
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(2 * 1024 * 1024, 'y');
    }
    ImportFile endless = file;
    endless.path = "/dev/zero";
    UploadPacing pacing;
    pacing.speedFactor = 100;
    for (const ImportFile& grown : {file, endless}) {
        SCOPED_TRACE(grown.path);
        std::uint64_t reported = 0;
        try {
            pacedUpload(grown, pacing,
                        [&](std::uint64_t uploaded, std::uint64_t) { reported = std::max(reported, uploaded); });
            ADD_FAILURE() << "read whole";
        } catch (const CoreError& e) {
            EXPECT_EQ(e.wireCode(), "IMPORT_VALIDATION");
            EXPECT_EQ(std::string(e.what()), "音频文件超过 2 MB 的大小限制");
        }
        EXPECT_LE(reported, 2u * 1024 * 1024);
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1) << "nothing written";
    }
}

TEST_F(ImportMediaTest, PacedUploadReadsEveryByteAndReportsProgressWithoutACopy)
{
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 % 251);
    const ImportFile file = validateImportFile(writeText("long.wav", content));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    UploadPacing pacing;
    pacing.speedFactor = 10;
    const std::string sha = pacedUpload(file, pacing, [&](std::uint64_t uploaded, std::uint64_t total) {
        reports.emplace_back(uploaded, total);
    });
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    EXPECT_EQ(sha, hex);
    // 1.5 s at ten times the speed, a report about every 10 ms: how many
    // depends on how the machine schedules the sleeps, but progress is told
    // before the end.
    EXPECT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>(content.size(), content.size())));
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    // Only the user's file: nothing was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

} // namespace
} // namespace cfcore
