// The meeting page's start: the consent gate, the end of a meeting still
// current, hotwords and the phrase table with the extraction threshold,
// the status texts and step log lines, cancel during the start, the core's
// start failing, and the materials stored after it.

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include <QRegularExpression>

#include "features/meeting/logic/meeting_page_fixture.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "features/speakers/logic/speakers_controller.h"

namespace cf {
namespace {

using test::Gate;
using test::GateAwaiter;
using testing::_;
using testing::ElementsAre;
using testing::Eq;
using testing::Optional;

// Reads a UTF-8 literal into a QString, for the Chinese form fields, status texts and log lines
// compared below.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// A markdown material whose file name is the id plus ".md". Its text is read as UTF-8.
PreMeetingMaterialInput material(const char* id, const char* markdown)
{
    return PreMeetingMaterialInput{QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(".md"),
                                   FileType::md, u(markdown)};
}

// Builds an immutable form with shared participant and material lists. A set draftId makes the
// start reuse that id instead of generating one, as the draft test below shows.
std::shared_ptr<const PreMeetingForm> form(const char* title, const char* agenda = "",
                                           QList<Participant> participants = {},
                                           QList<PreMeetingMaterialInput> materials = {},
                                           std::optional<QString> draftId = std::nullopt)
{
    return std::make_shared<const PreMeetingForm>(PreMeetingForm{
        u(title), u(agenda), std::make_shared<const QList<Participant>>(std::move(participants)),
        std::make_shared<const QList<PreMeetingMaterialInput>>(std::move(materials)), std::move(draftId)});
}

// The step lines with their timings blanked: "⏱️ [<step>] delta=#ms".
std::vector<QString> stepLines(const std::vector<QString>& lines)
{
    // Keeps only whole lines of the form "INFO ⏱️ [step] delta=Nms" and returns the bracketed
    // step. Any "(total=Nms)" inside the step becomes "(total=#ms)". For example "INFO ⏱️
    // [meetingStart_success (total=812ms)] delta=3ms" gives "meetingStart_success (total=#ms)", so
    // timings never change a comparison.
    static const QRegularExpression step(QStringLiteral("^INFO ⏱️ \\[(.*)\\] delta=\\d+ms$"));
    static const QRegularExpression total(QStringLiteral("\\(total=\\d+ms\\)"));
    std::vector<QString> out;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = step.match(line);
        if (m.hasMatch())
            out.push_back(m.captured(1).replace(total, QStringLiteral("(total=#ms)")));
    }
    return out;
}

// The log lines without the timer mark, that is every line that is not a step line.
std::vector<QString> otherLines(const std::vector<QString>& lines)
{
    std::vector<QString> out;
    for (const QString& line : lines) {
        if (!line.contains(u("⏱️")))
            out.push_back(line);
    }
    return out;
}

class MeetingPageStartTest : public test::MeetingPageFixture {};

TEST_F(MeetingPageStartTest, AFullStartExtractsCreatesPhrasesStartsAndLogsEveryStepInOrder)
{
    // The work terms go into the hotword text after "【术语】" and into the merged list with weight 4.
    workTerms = QList<QString>{QStringLiteral("KPI")};
    // The text is title, agenda, "【术语】", terms, "【参会人】" and participants, joined by line breaks.
    // chars=41 is 5+15+4+3+5+4 code points plus 5 breaks. extractable=21 is title 5, one break and
    // agenda 15: the terms and participants do not count toward the extraction threshold.
    EXPECT_CALL(*hotwordsPort, hotwordExtract(u("产品评审会\n讨论第三季度的路线图和预算安排\n【术语】\nKPI\n【参会人】\n欧阳娜娜"), true))
        .WillOnce([](const QString&, bool) { return test::ready(QList<Hotword>{{u("路线图"), 5}}); });
    // Order: the extracted word first, then the participant at weight 3 together with his two
    // halves, then the work term at 4. The two-character 张三 in later tests brings only itself.
    const QList<Hotword> merged{{u("路线图"), 5}, {u("欧阳娜娜"), 3}, {u("欧阳"), 3}, {u("娜娜"), 3}, {u("KPI"), 4}};
    EXPECT_CALL(*hotwordsPort, createPhrases(merged, QStringLiteral("new-id"))).WillOnce([](const auto&, const auto&) {
        return test::ready(PhrasesResponse{QStringLiteral("p-9"), true});
    });
    const QList<Participant> people{{u("欧阳娜娜"), std::nullopt}};
    EXPECT_CALL(*meetingsPort, meetingStart(QStringLiteral("new-id"), Optional(u("产品评审会")),
                                    Optional(u("讨论第三季度的路线图和预算安排")), Optional(people),
                                    Optional(QStringLiteral("p-9")), Optional(merged)))
        .WillOnce([](const QString&, const auto&, const auto&, const auto&, const auto&, const auto&) {
            return test::ready(QStringLiteral("started-id"));
        });
    // The speakers are read for the id the core's start returned, started-id, not for the
    // generated new-id.
    EXPECT_CALL(*transcriptPort, getSpeakers(QStringLiteral("started-id"))).WillOnce([](const QString&) {
        return test::ready(QList<Speaker>{Speaker{0, QStringLiteral("started-id"), u("王总")}});
    });
    container.controller(preMeetingFormProvider)->setTitle(u("产品评审会"));

    page(MeetingEntryStart{form("产品评审会", "讨论第三季度的路线图和预算安排", people)}).dispatch();
    settle();

    EXPECT_EQ(logic->state().meetingId, std::optional<QString>(QStringLiteral("started-id")));
    EXPECT_FALSE(logic->state().busy);
    EXPECT_FALSE(logic->state().starting);
    EXPECT_FALSE(logic->state().entryError);
    EXPECT_EQ(meeting()->state().currentRecordingId, std::optional<QString>(QStringLiteral("started-id")));
    EXPECT_TRUE(meeting()->state().isRecording);
    EXPECT_FALSE(meeting()->isTransitionInProgress());
    // With no materials to store, the pre-meeting form is reset as soon as the start succeeds.
    EXPECT_TRUE(container.read(preMeetingFormProvider).title.isEmpty()) << "no materials to wait for";
    EXPECT_EQ(container.read(speakersControllerProvider).speakers.size(), 1);
    EXPECT_THAT(statusTexts(), ElementsAre(u("正在准备会议..."), u("正在理解会议背景，提取专属热词..."),
                                           u("正在创建热词表..."), u("正在连接会议...")));
    const std::vector<QString> lines = log.lines(QStringLiteral("meeting"));
    EXPECT_THAT(stepLines(lines),
                ElementsAre(u("autoStart_enter"), u("release_prev_done"), u("generateMeetingId_done"),
                            u("hotwordText_built (chars=41, extractable=21, callLlm=true)"), u("before_hotwordExtract"),
                            u("hotwordExtract_done (hotwords=1)"), u("hotwords_merged (total=5)"),
                            u("before_createPhrases"), u("createPhrases_done (phraseId set)"),
                            u("before_meetingStart"), u("meetingStart_done"),
                            u("meetingStart_success (total=#ms)")));
    EXPECT_TRUE(host.errors.empty());
}

// An empty title, agenda and participant list gives an empty hotword text. Every optional argument
// of meetingStart is then nullopt, and extraction, phrases and material calls are all skipped.
TEST_F(MeetingPageStartTest, AnEmptyFormStartsWithNullsAndNeitherExtractsNorCreatesPhrases)
{
    EXPECT_CALL(*hotwordsPort, hotwordExtract(_, _)).Times(0);
    EXPECT_CALL(*hotwordsPort, createPhrases(_, _)).Times(0);
    EXPECT_CALL(*materialsPort, deletePreMeetingMaterials(_)).Times(0);
    EXPECT_CALL(*materialsPort, insertPreMeetingMaterials(_, _)).Times(0);
    EXPECT_CALL(*meetingsPort, meetingStart(QStringLiteral("new-id"), Eq(std::nullopt), Eq(std::nullopt), Eq(std::nullopt),
                                    Eq(std::nullopt), Eq(std::nullopt)));

    page(MeetingEntryStart{form("")}).dispatch();
    settle();

    EXPECT_EQ(logic->state().meetingId, std::optional<QString>(QStringLiteral("new-id")));
    EXPECT_THAT(statusTexts(), ElementsAre(u("正在准备会议..."), u("正在连接会议...")));
    const std::vector<QString> steps = stepLines(log.lines(QStringLiteral("meeting")));
    // Steps 0 to 2 are enter, release and id generation. The hotword steps vanish, so the step
    // after the built text is the start itself.
    EXPECT_EQ(steps.at(3), u("hotwordText_built (chars=0, extractable=0, callLlm=false)"));
    EXPECT_EQ(steps.at(4), u("before_meetingStart")) << "an empty text skips the hotwords altogether";
}

struct ThresholdCase {
    const char* name;
    const char* title;
    const char* agenda;
    // An empty materialText adds no material to the form.
    const char* materialText;
    bool extracts;
};

void PrintTo(const ThresholdCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExtractionThresholdTest : public test::MeetingPageFixture, public testing::WithParamInterface<ThresholdCase> {};

// Extraction needs at least 20 extractable code points. Each line break between the parts that are
// present counts, and an absent part adds no break.
TEST_P(ExtractionThresholdTest, ExtractsFromTwentyCodePointsCountingTheLineBreaks)
{
    const ThresholdCase& c = GetParam();
    EXPECT_CALL(*hotwordsPort, hotwordExtract(_, true)).Times(c.extracts ? 1 : 0);
    QList<PreMeetingMaterialInput> materials;
    if (*c.materialText)
        materials.push_back(material("m", c.materialText));

    page(MeetingEntryStart{form(c.title, c.agenda, {}, materials)}).dispatch();
    settle();

    const std::vector<QString> steps = stepLines(log.lines(QStringLiteral("meeting")));
    EXPECT_THAT(steps, testing::Contains(c.extracts ? u("before_hotwordExtract")
                                                    : u("hotwordExtract_skipped (extractable<20)")));
}

// Traces: 9+1+9 = 19 is skipped and 9+1+10 = 20 extracts. Nineteen characters in the title alone
// have no break and are skipped. Three parts of six give 6+1+6+1+6 = 20 and extract, while
// 5+1+6+1+6 = 19 is skipped. A skip is logged as its own step.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractionThresholdTest,
    testing::Values(
        // 9 + 1 + 9 = 19 and 9 + 1 + 10 = 20: the break between counts.
        ThresholdCase{"nineteen_with_a_break", "一二三四五六七八九", "一二三四五六七八九", "", false},
        ThresholdCase{"twenty_with_a_break", "一二三四五六七八九", "一二三四五六七八九十", "", true},
        ThresholdCase{"nineteen_in_the_title", "一二三四五六七八九十一二三四五六七八九", "", "", false},
        ThresholdCase{"twenty_over_three_parts", "一二三四五六", "一二三四五六", "一二三四五六", true},
        ThresholdCase{"nineteen_over_three_parts", "一二三四五", "一二三四五六", "一二三四五六", false}),
    [](const testing::TestParamInfo<ThresholdCase>& row) { return std::string(row.param.name); });

// The 20-character title makes the page try extraction, which fails with CLOUD_DISABLED. The
// participant (3) and the work term (4) still form the phrase table, and meetingStart gets the
// phrase id the fixture's createPhrases answers by default.
TEST_F(MeetingPageStartTest, AFailedExtractionStillCreatesPhrasesFromNamesAndTerms)
{
    workTerms = QList<QString>{QStringLiteral("KPI")};
    EXPECT_CALL(*hotwordsPort, hotwordExtract(_, true)).WillOnce([](const QString&, bool) {
        return test::failing<QList<Hotword>>(test::apiError("CLOUD_DISABLED", "off"));
    });
    const QList<Hotword> deterministic{{u("张三"), 3}, {u("KPI"), 4}};
    EXPECT_CALL(*hotwordsPort, createPhrases(deterministic, _));
    EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, Optional(QStringLiteral("phrase-1")), Optional(deterministic)));

    page(MeetingEntryStart{form("一二三四五六七八九十一二三四五六七八九十", "", {{u("张三"), std::nullopt}})})
        .dispatch();
    settle();

    EXPECT_TRUE(logic->state().meetingId);
    const std::vector<QString> lines = log.lines(QStringLiteral("meeting"));
    EXPECT_THAT(stepLines(lines), testing::Contains(u("hotwordExtract_failed")));
    // A disabled cloud is logged as INFO, and the degrade WARN is never written for it.
    EXPECT_THAT(otherLines(lines), testing::Contains(u("INFO 云端功能已停用，跳过热词提取（#192）")));
    EXPECT_THAT(otherLines(lines), testing::Not(testing::Contains(u("WARN hotwordExtract failed, degrade to empty"))))
        << "cloud features switched off are no fault";
}

// The title is empty, so extraction is skipped, but the participant still fills the hotword list
// and createPhrases is called. When it fails, meetingStart gets no phrase id but keeps the
// hotwords.
TEST_F(MeetingPageStartTest, AFailedPhraseTableStartsWithTheHotwordsAndNoPhraseId)
{
    const QList<Hotword> names{{u("张三"), 3}};
    EXPECT_CALL(*hotwordsPort, createPhrases(names, _)).WillOnce([](const auto&, const auto&) {
        return test::failing<PhrasesResponse>(test::apiError());
    });
    EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, Eq(std::nullopt), Optional(names)));
    // An unreadable work background counts as no terms, so 张三 alone is the hotword list.
    ON_CALL(*settingsPort, getWorkBackground()).WillByDefault([] {
        return test::failing<std::optional<QList<QString>>>(test::apiError());
    });

    page(MeetingEntryStart{form("", "", {{u("张三"), std::nullopt}})}).dispatch();
    settle();

    EXPECT_TRUE(logic->state().meetingId) << "unreadable work terms do not stop the start";
    const std::vector<QString> lines = log.lines(QStringLiteral("meeting"));
    EXPECT_THAT(stepLines(lines), testing::Contains(u("createPhrases_failed")));
    EXPECT_THAT(otherLines(lines), testing::Contains(u("WARN createPhrases failed, degrade to null")));
}

struct ConsentCase {
    const char* name;
    SensitiveConsentResult result;
    bool canGoBack;
    std::vector<QString> errors;
    std::vector<QString> locations;
    const char* logLine;
};

void PrintTo(const ConsentCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConsentGateTest : public test::MeetingPageFixture, public testing::WithParamInterface<ConsentCase> {};

TEST_P(ConsentGateTest, WithoutConsentNothingStartsAndThePageIsLeft)
{
    const ConsentCase& c = GetParam();
    // Only the declined row has the host refuse. In the failed row the host would agree, but the
    // consent version read fails with DB_ERROR.
    host.agreeToConsent = c.result != SensitiveConsentResult::declined;
    if (c.result == SensitiveConsentResult::failed) {
        ON_CALL(*accountPort, sensitiveConsentVersion()).WillByDefault([] {
            return test::failing<std::optional<QString>>(test::apiError("DB_ERROR", "locked"));
        });
    }
    host.canGoBack = c.canGoBack;
    // No id is generated and nothing starts in any row.
    EXPECT_CALL(*meetingsPort, generateMeetingId()).Times(0);
    EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _)).Times(0);

    page(MeetingEntryStart{form("周会")}).dispatch();
    settle();

    EXPECT_EQ(host.errors, c.errors);
    EXPECT_EQ(host.locations(), c.locations);
    // The page tries to go back exactly once in every row. When it cannot go back, it navigates to
    // /pre-meeting instead.
    EXPECT_EQ(host.backs, 1);
    EXPECT_FALSE(logic->state().busy);
    EXPECT_FALSE(logic->state().starting);
    // The log holds exactly one line, the row's own INFO line.
    EXPECT_THAT(log.lines(QStringLiteral("meeting")), ElementsAre(u(c.logLine)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsentGateTest,
    testing::Values(
        ConsentCase{"declined_goes_back", SensitiveConsentResult::declined, true, {u("未同意敏感信息处理，本次未启动转写")},
                    {}, "INFO 敏感信息单独同意未给出，本次会议不启动云端转写（#192）"},
        ConsentCase{"declined_without_a_previous_page", SensitiveConsentResult::declined, false,
                    {u("未同意敏感信息处理，本次未启动转写")}, {u("/pre-meeting")},
                    "INFO 敏感信息单独同意未给出，本次会议不启动云端转写（#192）"},
        // Only the gate's own message: the page adds none.
        ConsentCase{"failed_shows_nothing_of_its_own", SensitiveConsentResult::failed, false,
                    {u("无法确认敏感信息同意状态，请重试")}, {u("/pre-meeting")},
                    "INFO 敏感同意门控未通过（failed），本次会议不启动（#192）"}),
    [](const testing::TestParamInfo<ConsentCase>& row) { return std::string(row.param.name); });

struct PassCase {
    const char* name;
    StartGatePass pass;
    int consentAsked;
    bool liveTranscriptionOff;
};

void PrintTo(const PassCase& c, std::ostream* out)
{
    *out << c.name;
}

class GatePassTest : public test::MeetingPageFixture, public testing::WithParamInterface<PassCase> {};

// The pre-meeting page's gate decided whether the cloud takes part: the
// start goes by its pass and never reads the switch again; the live-meeting
// holder carries the pass's word with the meeting, and the page shows it.
TEST_P(GatePassTest, TheGatesPassDecidesWithoutReadingTheSwitchAgain)
{
    // cloudFeaturesEnabled must never be read. The pass handed in with the entry alone decides
    // whether consent is asked and whether live transcription runs.
    const PassCase& c = GetParam();
    EXPECT_CALL(*settingsPort, cloudFeaturesEnabled()).Times(0);

    page(MeetingEntryStart{form("周会"), c.pass}).dispatch();
    settle();

    EXPECT_TRUE(logic->state().meetingId);
    EXPECT_EQ(host.consentAsked, c.consentAsked);
    EXPECT_EQ(meeting()->state().currentRecordingId, logic->state().meetingId);
    EXPECT_EQ(meeting()->state().transcribing, !c.liveTranscriptionOff);
    EXPECT_EQ(logic->state().liveTranscriptionOff, c.liveTranscriptionOff);
}

// A cloud pass asks consent once and transcribes. A local-only pass asks nothing, and the meeting
// is current but not transcribing, with liveTranscriptionOff set on the page.
INSTANTIATE_TEST_SUITE_P(Cases, GatePassTest,
                         testing::Values(PassCase{"cloud", StartGatePass::cloud, 1, false},
                                         PassCase{"local_only", StartGatePass::localOnly, 0, true}),
                         [](const testing::TestParamInfo<PassCase>& row) { return std::string(row.param.name); });

TEST_F(MeetingPageStartTest, AStartWhileAnotherMeetingIsCurrentEndsItFirstAndClearsItsFlagsAndLines)
{
    // A paused meeting "old" with one final line is current when the start begins, and the
    // confirmation to end it is answered yes.
    meeting()->setCurrentRecording(QStringLiteral("old"), true);
    meeting()->applyMeetingState({QStringLiteral("old"), MeetingStateStatus::paused, false, std::nullopt, false});
    transcript()->applyFinal({TranscriptKind::final_, QStringLiteral("s-old"), 0, u("旧会议"), 0, 10});
    host.confirmAnswers = {true};
    // InSequence: old is ended before new-id starts, and it is ended, not marked aborted.
    testing::InSequence order;
    EXPECT_CALL(*meetingsPort, meetingEndFast(QStringLiteral("old")));
    EXPECT_CALL(*meetingsPort, markMeetingAborted(_)).Times(0);
    EXPECT_CALL(*meetingsPort, meetingStart(QStringLiteral("new-id"), _, _, _, _, _));

    // The page is built without dispatch, so the check below sees the old flags untouched until
    // dispatch releases the old meeting.
    page(MeetingEntryStart{form("")});
    EXPECT_TRUE(meeting()->state().isMeetingPaused) << "nothing is cleared before the old meeting is released";
    logic->dispatch();
    settle();

    const MeetingViewState& view = meeting()->state();
    // After the start, new-id is current, the old pause flag and degraded message are gone, and
    // the old final line is cleared.
    EXPECT_EQ(view.currentRecordingId, std::optional<QString>(QStringLiteral("new-id")));
    EXPECT_FALSE(view.isMeetingPaused) << "the old meeting's flags went with it";
    EXPECT_FALSE(view.degradedMessage);
    EXPECT_TRUE(transcript()->state().finals.isEmpty());
    const std::vector<QString> lines = otherLines(log.lines(QStringLiteral("meeting")));
    EXPECT_THAT(lines, testing::Contains(u("INFO ending the current meeting old first")));
}

TEST_F(MeetingPageStartTest, AStartedDraftKeepsItsIdAndReplacesItsStoredMaterials)
{
    // The draft's id is reused as the meeting id, so no id is generated.
    EXPECT_CALL(*meetingsPort, generateMeetingId()).Times(0);
    const QList<PreMeetingMaterialInput> materials{material("a", "# 甲")};
    {
        // Order: start, then delete the draft's stored materials, then insert the form's
        // materials, all under draft-1.
        testing::InSequence order;
        EXPECT_CALL(*meetingsPort, meetingStart(QStringLiteral("draft-1"), _, _, _, _, _));
        EXPECT_CALL(*materialsPort, deletePreMeetingMaterials(QStringLiteral("draft-1")));
        EXPECT_CALL(*materialsPort, insertPreMeetingMaterials(QStringLiteral("draft-1"), materials))
            .WillOnce([](const auto&, const auto&) { return test::ready(MaterialPersistSummary{1, 2}); });
    }
    container.controller(preMeetingFormProvider)->setTitle(u("草稿"));

    page(MeetingEntryStart{form("草稿", "", {}, materials, QStringLiteral("draft-1"))}).dispatch();
    settle();

    EXPECT_EQ(logic->state().meetingId, std::optional<QString>(QStringLiteral("draft-1")));
    // From the summary {1, 2}, the info reports 2 materials skipped as duplicates and 1 failed.
    // The warning counts that 1 failure against the 1 material given.
    EXPECT_THAT(host.infos, ElementsAre(u("2 个材料与已添加内容相同，已跳过；1 个材料保存失败，纪要可能缺少相关背景")));
    EXPECT_THAT(otherLines(log.lines(QStringLiteral("meeting"))),
                testing::Contains(u("WARN insertPreMeetingMaterials partial failure (failed=1/1)")));
    EXPECT_TRUE(container.read(preMeetingFormProvider).title.isEmpty())
        << "the form went with the started meeting, stored materials or not";
}

// deletes and inserts are how many times the material ports must be called. draft selects a draft
// id "d", and materials adds one empty material.
struct MaterialsCase {
    const char* name;
    bool draft;
    bool materials;
    int deletes;
    int inserts;
};

void PrintTo(const MaterialsCase& c, std::ostream* out)
{
    *out << c.name;
}

class MaterialCallsTest : public test::MeetingPageFixture, public testing::WithParamInterface<MaterialsCase> {};

TEST_P(MaterialCallsTest, DeletesForADraftAndInsertsWhenThereAreMaterials)
{
    const MaterialsCase& c = GetParam();
    EXPECT_CALL(*materialsPort, deletePreMeetingMaterials(_)).Times(c.deletes);
    EXPECT_CALL(*materialsPort, insertPreMeetingMaterials(_, _)).Times(c.inserts);
    QList<PreMeetingMaterialInput> materials;
    if (c.materials)
        materials.push_back(material("a", ""));
    container.controller(preMeetingFormProvider)->setTitle(u("表单"));

    page(MeetingEntryStart{form("表单", "", {}, materials,
                                c.draft ? std::optional<QString>(QStringLiteral("d")) : std::nullopt)})
        .dispatch();
    settle();

    EXPECT_TRUE(host.infos.empty());
    EXPECT_TRUE(container.read(preMeetingFormProvider).title.isEmpty()) << "stored, so the form resets";
}

// Rows: a delete happens only for a draft, and an insert only when there are materials, in all
// four combinations. A new meeting without materials touches neither port.
INSTANTIATE_TEST_SUITE_P(Cases, MaterialCallsTest,
                         testing::Values(MaterialsCase{"draft_with_materials", true, true, 1, 1},
                                         MaterialsCase{"draft_without_materials", true, false, 1, 0},
                                         MaterialsCase{"new_with_materials", false, true, 0, 1},
                                         MaterialsCase{"new_without_materials", false, false, 0, 0}),
                         [](const testing::TestParamInfo<MaterialsCase>& row) { return std::string(row.param.name); });

// Kept in the form, the started meeting's fields would be offered as a new
// meeting on the next visit of the pre-meeting page.
TEST_F(MeetingPageStartTest, MaterialsThatCannotBeStoredAreTriedAgainAndTheFormStillResets)
{
    // The form itself also holds the material, so the check below shows the reset clears materials
    // as well as the title.
    const QList<PreMeetingMaterialInput> materials{material("a", "# 甲")};
    EXPECT_CALL(*materialsPort, deletePreMeetingMaterials(_)).WillOnce([](const QString&) {
        return test::failingVoid(test::apiError());
    });
    // The delete fails and is only logged. The insert is tried three times, each failing, before
    // the one error is shown.
    EXPECT_CALL(*materialsPort, insertPreMeetingMaterials(QStringLiteral("d"), materials))
        .Times(3)
        .WillRepeatedly([](const auto&, const auto&) { return test::failing<MaterialPersistSummary>(test::apiError()); });
    container.controller(preMeetingFormProvider)->setTitle(u("草稿"));
    container.controller(preMeetingFormProvider)->addMaterial(materials[0]);

    page(MeetingEntryStart{form("草稿", "", {}, materials, QStringLiteral("d"))}).dispatch();
    settle();

    EXPECT_TRUE(logic->state().meetingId) << "the meeting runs";
    EXPECT_THAT(host.errors, ElementsAre(u("材料保存失败，纪要可能缺少相关背景")));
    const PreMeetingFormState left = container.read(preMeetingFormProvider);
    EXPECT_TRUE(left.title.isEmpty());
    EXPECT_TRUE(left.materials.isEmpty());
    const std::vector<QString> lines = otherLines(log.lines(QStringLiteral("meeting")));
    EXPECT_THAT(lines, testing::Contains(u("WARN deletePreMeetingMaterials failed (降级继续)")));
    EXPECT_THAT(lines, testing::Contains(u("WARN insertPreMeetingMaterials failed")));
}

// The core refuses the start with MEETING_ID_CONFLICT. Its user message becomes both entryError
// and the single host error, nothing is marked aborted, and no meeting becomes current.
TEST_F(MeetingPageStartTest, AFailedCoreStartShowsItsMessageAndLeavesTheControllerAlone)
{
    EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _))
        .WillOnce([](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&) {
            return test::failing<QString>(test::apiError("MEETING_ID_CONFLICT", "conflict"));
        });
    EXPECT_CALL(*meetingsPort, markMeetingAborted(_)).Times(0);

    page(MeetingEntryStart{form("")}).dispatch();
    settle();

    const QString message = CfException::fromApiError(test::apiError("MEETING_ID_CONFLICT", "conflict")).userMessage();
    EXPECT_EQ(logic->state().entryError, std::optional<QString>(message));
    EXPECT_FALSE(logic->state().busy);
    EXPECT_FALSE(logic->state().starting);
    EXPECT_FALSE(logic->state().meetingId);
    EXPECT_THAT(host.errors, ElementsAre(message));
    EXPECT_FALSE(meeting()->state().currentRecordingId);
    EXPECT_THAT(stepLines(log.lines(QStringLiteral("meeting"))), testing::Contains(u("meetingStart_failed (total=#ms)")));
}

// apiFailure picks between a core error and a plain std::runtime_error from id generation.
// expected is the entryError text the page must show for it.
struct InitFailCase {
    const char* name;
    bool apiFailure;
    QString expected;
};

void PrintTo(const InitFailCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartInitFailTest : public test::MeetingPageFixture, public testing::WithParamInterface<InitFailCase> {};

// Id generation fails. A core error shows its own user message and anything else shows
// "初始化失败，请重试". In both cases busy, starting and the transition lock are cleared, and the last
// non-step log line begins with "WARN autoStart failed: ".
TEST_P(StartInitFailTest, AnUnexpectedFailureEndsInTheEntryErrorAndReleasesTheLock)
{
    const InitFailCase& c = GetParam();
    EXPECT_CALL(*meetingsPort, generateMeetingId()).WillOnce([&c] {
        if (c.apiFailure)
            return test::failing<QString>(test::apiError());
        return test::failing<QString>(std::runtime_error("boom"));
    });

    page(MeetingEntryStart{form("")}).dispatch();
    settle();

    EXPECT_EQ(logic->state().entryError, std::optional<QString>(c.expected));
    EXPECT_FALSE(logic->state().busy);
    EXPECT_FALSE(logic->state().starting);
    EXPECT_FALSE(meeting()->isTransitionInProgress());
    const std::vector<QString> lines = otherLines(log.lines(QStringLiteral("meeting")));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().startsWith(u("WARN autoStart failed: "))) << lines.back().toStdString();
}

// The core_error row's expected text is derived with the same conversion the page uses.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartInitFailTest,
    testing::Values(InitFailCase{"core_error", true, CfException::fromApiError(test::apiError()).userMessage()},
                    InitFailCase{"anything_else", false, u("初始化失败，请重试")}),
    [](const testing::TestParamInfo<InitFailCase>& row) { return std::string(row.param.name); });

// Cancel during the start: before the core's start the new id is marked
// aborted instead; a start that succeeds after the page went away or was
// cancelled is marked aborted too, or made current when that fails.
enum class CancelMoment { beforeStart, pageGoneDuringStart, cancelledDuringStart };

// startCalled says whether meetingStart may be reached. currentAfter is the current recording
// expected once everything settles.
struct CancelCase {
    const char* name;
    CancelMoment moment;
    bool abortFails;
    bool startCalled;
    std::optional<QString> currentAfter;
};

void PrintTo(const CancelCase& c, std::ostream* out)
{
    *out << c.name;
}

class CancelDuringStartTest : public test::MeetingPageFixture, public testing::WithParamInterface<CancelCase> {};

// The gate holds either the id generation (beforeStart) or the core's start. In every row,
// markMeetingAborted is expected exactly once for new-id.
TEST_P(CancelDuringStartTest, TheNewMeetingNeverRecordsUnseen)
{
    const CancelCase& c = GetParam();
    auto gate = std::make_shared<Gate>();
    if (c.moment == CancelMoment::beforeStart) {
        EXPECT_CALL(*meetingsPort, generateMeetingId()).WillOnce([gate]() -> QCoro::Task<QString> {
            co_await GateAwaiter{*gate};
            co_return QStringLiteral("new-id");
        });
    } else {
        EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _))
            .WillOnce([gate](const QString& id, const auto&, const auto&, const auto&, const auto&,
                             const auto&) -> QCoro::Task<QString> {
                co_await GateAwaiter{*gate};
                co_return id;
            });
    }
    // Cancelled before the start: the core's start must never be called, yet new-id is still
    // marked aborted.
    if (!c.startCalled)
        EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _)).Times(0);
    EXPECT_CALL(*meetingsPort, markMeetingAborted(QStringLiteral("new-id"))).WillOnce([&c](const QString&) {
        return c.abortFails ? test::failingVoid(test::apiError()) : test::readyVoid();
    });

    page(MeetingEntryStart{form("")}).dispatch();
    settle();
    // The gate keeps the start inside the transition, so the cancel or the hidden page lands
    // mid-start.
    ASSERT_TRUE(meeting()->isTransitionInProgress());
    if (c.moment == CancelMoment::pageGoneDuringStart) {
        host.shown = false;
    } else {
        meeting()->cancelTransition();
    }
    gate->release();
    settle();

    // Every row releases the lock and leaves the page without a meeting id. Only a failed abort
    // makes new-id current, so the meeting is not left running unseen.
    EXPECT_FALSE(meeting()->isTransitionInProgress());
    EXPECT_EQ(meeting()->state().currentRecordingId, c.currentAfter);
    EXPECT_FALSE(logic->state().meetingId);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CancelDuringStartTest,
    testing::Values(CancelCase{"cancelled_before_the_start", CancelMoment::beforeStart, false, false, std::nullopt},
                    CancelCase{"page_gone_during_the_start", CancelMoment::pageGoneDuringStart, false, true, std::nullopt},
                    CancelCase{"cancelled_during_the_start", CancelMoment::cancelledDuringStart, false, true,
                               std::nullopt},
                    CancelCase{"unmarkable_becomes_current", CancelMoment::cancelledDuringStart, true, true,
                               QStringLiteral("new-id")}),
    [](const testing::TestParamInfo<CancelCase>& row) { return std::string(row.param.name); });

// Unlike a cancel before the start, a page that goes away during id generation makes the page
// neither start nor mark anything. Only the lock is released.
TEST_F(MeetingPageStartTest, APageGoneBeforeTheStartStartsNothingAndMarksNothing)
{
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(*meetingsPort, generateMeetingId()).WillOnce([gate]() -> QCoro::Task<QString> {
        co_await GateAwaiter{*gate};
        co_return QStringLiteral("new-id");
    });
    EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _)).Times(0);
    EXPECT_CALL(*meetingsPort, markMeetingAborted(_)).Times(0);

    page(MeetingEntryStart{form("")}).dispatch();
    settle();
    host.shown = false;
    gate->release();
    settle();

    EXPECT_FALSE(meeting()->isTransitionInProgress());
}

// The page logic is destroyed while the core's start waits at the gate. The started meeting is
// still marked aborted, is not made current, and the transition lock is released.
TEST_F(MeetingPageStartTest, TheLogicGoingDuringTheStartTouchesNothingOfIt)
{
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _))
        .WillOnce([gate](const QString& id, const auto&, const auto&, const auto&, const auto&,
                         const auto&) -> QCoro::Task<QString> {
            co_await GateAwaiter{*gate};
            co_return id;
        });
    EXPECT_CALL(*meetingsPort, markMeetingAborted(QStringLiteral("new-id")));

    page(MeetingEntryStart{form("")}).dispatch();
    settle();
    logic.reset();
    gate->release();
    settle();

    EXPECT_FALSE(meeting()->isTransitionInProgress());
    EXPECT_FALSE(meeting()->state().currentRecordingId);
}

} // namespace
} // namespace cf
