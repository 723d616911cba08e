/*
 * HotwordService::prepare is run for a live meeting and for an import: it draws words from
 * extraction, or from the import port when the title is too short, adds participant names and the
 * work terms from settings, and creates a phrase table for the meeting. The mocked ports and the
 * captured log let each case count calls, check the final word list and phrase id, and check the
 * degradation flag and its log line. A separate case with strict mocks checks that empty sources
 * lead to no port calls at all.
 */
#include "features/terms/logic/hotword_service.h"

#include <memory>

#include <gmock/gmock.h>

#include "core/config/config_service.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_hotwords_port.h"
#include "native/generated/mock_import_port.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Optional;
using test::failing;
using test::ready;

// Decodes UTF-8 literals for comparison with QString values.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The same steps for a live meeting and an import: where they part is what
// each does with too little text and how it asks the extraction.
struct PrepareCase {
    const char* name;
    // Chooses the extraction mode passed as hotwordExtract's second argument and the log tag
    // checked.
    HotwordUse use;
    const char* title;
    const char* extractFailure; // nullptr: the call answers
    int extractCalls;           // hotwordExtract with the use's mode
    int importWordsCalls;       // buildImportHotwords
    int expectedWords;          // extracted or import words + 张三 + KPI
    bool expectFailed;
    const char* expectedLine; // under the use's tag, or nullptr
};

// NiceMock lets calls without an expectation pass quietly; each case sets its own counts.
class HotwordServiceTest : public testing::TestWithParam<PrepareCase> {
protected:
    std::shared_ptr<NiceMock<MockHotwordsPort>> hotwords = std::make_shared<NiceMock<MockHotwordsPort>>();
    std::shared_ptr<NiceMock<MockImportPort>> importing = std::make_shared<NiceMock<MockImportPort>>();
    std::shared_ptr<NiceMock<MockSettingsPort>> settings = std::make_shared<NiceMock<MockSettingsPort>>();
    // ConfigService over the mocked settings supplies the work terms.
    HotwordService service{hotwords, importing, std::make_shared<ConfigService>(settings)};
    test::LogCapture log;

    void SetUp() override
    {
        // Work terms are always just KPI, so every list prepared here ends with KPI at weight 4.
        ON_CALL(*settings, getWorkBackground()).WillByDefault([] {
            return ready(std::optional<QList<QString>>(QList<QString>{QStringLiteral("KPI")}));
        });
        // Answers every phrase creation with an id, so phraseId is set in all cases.
        ON_CALL(*hotwords, createPhrases(_, _)).WillByDefault([](const auto&, const auto&) {
            return ready(PhrasesResponse{QStringLiteral("phrase-1"), true});
        });
    }
};

TEST_P(HotwordServiceTest, DrawsTheWordsForItsUseAndDegradesOnFailure)
{
    const PrepareCase& c = GetParam();
    const bool live = c.use == HotwordUse::liveMeeting;
    // Extraction is asked with live set only for a live meeting, and the number of calls comes
    // from the row.
    EXPECT_CALL(*hotwords, hotwordExtract(_, live)).Times(c.extractCalls).WillRepeatedly([&c](const QString&, bool) {
        if (c.extractFailure)
            return failing<QList<Hotword>>(ApiError(QString::fromLatin1(c.extractFailure), QStringLiteral("x")));
        return ready(QList<Hotword>{{u("预算"), 2}});
    });
    EXPECT_CALL(*importing, buildImportHotwords()).Times(c.importWordsCalls).WillRepeatedly([] {
        return ready(QList<Hotword>{{u("纠正词"), 2}});
    });
    // Exactly one phrase table for m-1 in every case, even when extraction failed.
    EXPECT_CALL(*hotwords, createPhrases(_, QStringLiteral("m-1"))).Times(1);

    HotwordSources sources;
    sources.title = u(c.title);
    sources.participantNames = {u("张三")};
    int stages = 0;
    HotwordProgress progress;
    // The creatingPhrases stage must be reported exactly once.
    progress.creatingPhrases = [&] { ++stages; };
    const PreparedHotwords prepared = test::runTask(service.prepare(QStringLiteral("m-1"), sources, c.use, progress));

    // E.g. liveLong gives 预算, 张三 and KPI = 3; liveShort skips extraction and gives 2; importShort
    // takes 纠正词 from the import port instead and gives 3.
    EXPECT_EQ(prepared.hotwords.size(), c.expectedWords);
    EXPECT_EQ(prepared.hotwords.back(), (Hotword{QStringLiteral("KPI"), 4})) << "work terms come last";
    EXPECT_THAT(prepared.phraseId, Optional(QStringLiteral("phrase-1")));
    EXPECT_EQ(prepared.extractionFailed, c.expectFailed);
    EXPECT_EQ(stages, 1);
    if (c.expectedLine) {
        // Lines are looked up under meeting for a live use and importing for an import.
        const std::vector<QString> lines = log.lines(live ? QStringLiteral("meeting") : QStringLiteral("importing"));
        EXPECT_THAT(lines, testing::Contains(u(c.expectedLine)));
    }
}

// 20 code points of title reach the extraction, 19 do not.
constexpr const char* kLong = "一二三四五六七八九十一二三四五六七八九十";
// Nineteen code points: one short of kLong, so extraction is skipped.
constexpr const char* kShort = "一二三四五六七八九十一二三四五六七八九";

// A failed extraction degrades to no extracted words and sets extractionFailed, but names, terms
// and the phrase table remain; a failed import extraction does not fall back to the import words.
INSTANTIATE_TEST_SUITE_P(
    Uses, HotwordServiceTest,
    testing::Values(PrepareCase{"liveLong", HotwordUse::liveMeeting, kLong, nullptr, 1, 0, 3, false, nullptr},
                    PrepareCase{"liveShort", HotwordUse::liveMeeting, kShort, nullptr, 0, 0, 2, false, nullptr},
                    PrepareCase{"liveFailed", HotwordUse::liveMeeting, kLong, "NETWORK_ERROR", 1, 0, 2, true,
                                "WARN hotwordExtract failed, degrade to empty"},
                    PrepareCase{"importLong", HotwordUse::import, kLong, nullptr, 1, 0, 3, false, nullptr},
                    PrepareCase{"importShort", HotwordUse::import, kShort, nullptr, 0, 1, 3, false, nullptr},
                    PrepareCase{"importCloudOff", HotwordUse::import, kLong, "CLOUD_DISABLED", 1, 0, 2, true,
                                "INFO 云端功能已停用，跳过热词提取（#192）"}),
    [](const testing::TestParamInfo<PrepareCase>& param) { return std::string(param.param.name); });

// StrictMock ports fail on any call, so empty sources must ask neither extraction, import words
// nor phrase creation.
TEST(HotwordServiceEmptyTest, ALiveMeetingWithNothingToDrawFromAsksNothing)
{
    const auto hotwords = std::make_shared<testing::StrictMock<MockHotwordsPort>>();
    const auto importing = std::make_shared<testing::StrictMock<MockImportPort>>();
    const auto settings = std::make_shared<NiceMock<MockSettingsPort>>();
    ON_CALL(*settings, getWorkBackground()).WillByDefault([] {
        // Settings fail here, so there are no work terms either; the result is empty with no
        // phrase id and no failure flag.
        return failing<std::optional<QList<QString>>>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x")));
    });
    const HotwordService service(hotwords, importing, std::make_shared<ConfigService>(settings));
    const PreparedHotwords prepared =
        test::runTask(service.prepare(QStringLiteral("m-1"), {}, HotwordUse::liveMeeting));
    EXPECT_TRUE(prepared.hotwords.isEmpty());
    EXPECT_EQ(prepared.phraseId, std::nullopt);
    EXPECT_FALSE(prepared.extractionFailed);
}

} // namespace
} // namespace cf
