// The modules the core opens on first use: from the core's folder, once, and
// a missing or stale one failing its own feature alone.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gmock/gmock.h>

#include "common/core_error.h"
#include "core_areas.h"
#include "import/media_decoder.h"
#include "import/voice_stretches.h"
#include "materials/material_conversion.h"
#include "recognition/recogniser.h"
#include "runtime/test_hooks.h"
#include "support/core_calls.h"
#include "support/media_fixtures.h"

namespace cfcore {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Points the core at a module folder with setCoreModuleFolderForTesting and checks document
// conversion, media decoding and the default audio source against it. The build's library folder
// works, while an empty or stale folder fails conversion and decoding with their own messages and
// settings and WAV reading still answer. A failed load is retried only when the folder is set
// again. Each test gets a fresh folder holding an empty subfolder, a markdown agenda and a
// 4-second WAV, and TearDown clears the module folder so no test inherits another's setting.
class CoreModuleTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(test::openFreshCore("core-modules").empty()); }

    void SetUp() override
    {
        // The process id keeps concurrent test processes apart; remove_all first clears a folder
        // left by an earlier run with the same id.
        m_folder = fs::temp_directory_path() / ("cf-core-modules-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "empty");
        std::ofstream(m_folder / "议程.md") << "# 议程\n";
        test::writeWav16kMono(wavPath(), test::burstAudio(4000, {{500, 2000}}));
    }
    void TearDown() override
    {
        setCoreModuleFolderForTesting("");
        fs::remove_all(m_folder);
    }

    std::string markdownPath() const { return (m_folder / "议程.md").string(); }
    std::string wavPath() const { return (m_folder / "speech.wav").string(); }
    std::string emptyFolder() const { return (m_folder / "empty").string(); }

    fs::path m_folder;
};

// Returns the CoreError's wire code and text, or an empty pair when conversion succeeds, so
// comparing with an expected error fails on success.
std::pair<std::string, std::string> conversionError(const std::string& path)
{
    try {
        convertMaterialFile(path);
    } catch (const CoreError& e) {
        return {e.wireCode(), e.what()};
    }
    return {};
}

std::string decodeError(const std::string& path)
{
    try {
        scanVoice(path);
    } catch (const MediaDecodeError& e) {
        return e.what();
    }
    return {};
}

TEST_F(CoreModuleTest, TheSharedModulesInTheCoresFolderConvertAndDecode)
{
    setCoreModuleFolderForTesting(CF_TEST_CORE_LIBRARY_DIR);
    EXPECT_EQ(convertMaterialFile(markdownPath()).markdown, "# 议程\n");
    // 旧.doc is never created; the error quotes its file name in 「」.
    EXPECT_THAT(conversionError((m_folder / "旧.doc").string()).second, HasSubstr("「旧.doc」"));
    EXPECT_NEAR(scanVoice(wavPath()).durationMs, 4000, 1);
    // What the caller's sink throws inside the module reaches the caller.
    EXPECT_THAT(
        [&] {
            try {
                scanVoice(wavPath(), 1000);
            } catch (const MediaDecodeError& e) {
                return std::string(e.what());
            }
            return std::string();
        }(),
        HasSubstr("无法导入"));
}

TEST_F(CoreModuleTest, MissingOrStaleModulesFailTheirFeatureAlone)
{
    struct Case {
        const char* name;
        std::string folder;
    };
    // The missing case uses the empty subfolder, the stale one a folder the build provides.
    const Case cases[] = {{"missing", emptyFolder()}, {"stale", CF_TEST_STALE_MODULES_DIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCoreModuleFolderForTesting(c.folder);
        EXPECT_EQ(conversionError(markdownPath()),
                  std::make_pair(std::string("MATERIAL_CONVERT_FAILED"), std::string("无法加载文档转换组件")));
        EXPECT_EQ(decodeError(wavPath()), "无法加载音视频解码组件");

        // The same failure through the core's materialConvert call arrives as code and message.
        const auto [code, message] = test::call<MaterialConvertResult>([&](Core& core, Call<MaterialConvertResult> call) {
            core.materials.materialConvert(std::move(call), {0, markdownPath()});
        }).error();
        EXPECT_EQ(code, "MATERIAL_CONVERT_FAILED");
        EXPECT_EQ(message, "无法加载文档转换组件");
        // The rest of the core still answers.
        test::call<void>([](Core& core, Call<void> call) {
            core.settings.configSet(std::move(call), {0, "close_behavior", "tray"});
        });
        EXPECT_EQ(test::call<std::optional<std::string>>([](Core& core, Call<std::optional<std::string>> call) {
                      core.settings.configGet(std::move(call), {0, "close_behavior"});
                  }).value<std::optional<std::string>>(),
                  "tray");
        // Opening a WAV for recognition does not depend on the modules.
        EXPECT_NE(recognition::openWavFile(wavPath()), nullptr);
    }
}

TEST_F(CoreModuleTest, WithoutTheMicrophoneModuleAMeetingHearsSilence)
{
    const char* noMicrophone = std::getenv("CF_CORE_NO_MICROPHONE");
    // Kept as a copy since unsetenv can invalidate getenv's pointer; the variable is cleared so
    // the source is opened without it, then restored right after.
    const std::string kept = noMicrophone ? noMicrophone : "";
    ::unsetenv("CF_CORE_NO_MICROPHONE");
    setCoreModuleFolderForTesting(emptyFolder());
    const auto source = recognition::openDefaultAudioSource();
    if (noMicrophone)
        ::setenv("CF_CORE_NO_MICROPHONE", kept.c_str(), 1);
    ASSERT_NE(source, nullptr);
    // With no module found, a source is still returned, one that has no sound.
    EXPECT_FALSE(source->hasSound());
}

TEST_F(CoreModuleTest, AFailedModuleIsOpenedAgainOnlyWhenTheFolderChanges)
{
    setCoreModuleFolderForTesting(emptyFolder());
    EXPECT_EQ(decodeError(wavPath()), "无法加载音视频解码组件");
    // The module appearing later is not looked for again.
    fs::copy_file(fs::path(CF_TEST_CORE_LIBRARY_DIR) / "libcf_core_media.so", m_folder / "empty" / "libcf_core_media.so");
    // Still failing although the module now exists: the earlier failure stands for this folder.
    EXPECT_EQ(decodeError(wavPath()), "无法加载音视频解码组件");
    // Setting the same folder again counts as a change and lets the module be opened.
    setCoreModuleFolderForTesting(emptyFolder());
    EXPECT_NEAR(scanVoice(wavPath()).durationMs, 4000, 1);
}

} // namespace
} // namespace cfcore
