// Every text an operation stores is measured against its limit before
// anything is done, refused with CONTENT_TOO_LONG and a message naming the
// text and its limit, and nothing of the call is stored. One table per area;
// a row is one call with one text just past its limit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "common/text_limits.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;
using test::Reply;

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A row: what the call is given, as a call, and the start of the refusal.
struct LimitCase {
    const char* name;
    std::function<Reply(const std::string& meetingId)> refusedCall;
    std::string message;
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoredTextLimitsTest : public testing::TestWithParam<LimitCase> {
protected:
    static void SetUpTestSuite()
    {
        // Each suite derived from this class inherits this setup, so it runs again before each of
        // those suites' first test. An ASSERT failure here returns only from this function, and
        // gtest then fails the suite's tests.
        Scheduler::instance().setSpeedFactor(100);
        ASSERT_FALSE(test::openFreshCore("stored-text-limits").empty());
        // Every call in this file passes 0 as its first argument, and `action() == 0` is how this
        // file checks that a call was accepted. Cloud features are switched on before any row
        // runs.
        const Reply cloud = call<void>([](Core& core, Call<void> c) {
            core.settings.setCloudFeaturesEnabled(std::move(c), {0, true});
        });
        ASSERT_EQ(cloud.action(), 0);
    }

    // Saves a draft that has only a title and returns the id read from the reply. Tests use it to
    // get a meeting to rename, to add materials to, or to hold phrases.
    static std::string draft(const std::string& title)
    {
        return saveDraft(title, std::nullopt, std::nullopt, {}).value<std::string>();
    }

    // Lists every stored meeting. The tests count meetings before and after a refused call, and
    // look up one meeting by id to read back what was stored.
    static std::vector<Meeting> meetings()
    {
        return call<std::vector<Meeting>>([](Core& core, Call<std::vector<Meeting>> c) {
                   core.meetings.listMeetings(std::move(c), {0});
               }).value<std::vector<Meeting>>();
    }

    // `error()` gives the code and the text as a pair. Only the start of the text is matched, so a
    // row can give a shorter prefix of a longer message.
    static void expectRefused(const Reply& reply, const std::string& message)
    {
        const auto [code, text] = reply.error();
        EXPECT_EQ(code, "CONTENT_TOO_LONG");
        EXPECT_THAT(text, testing::StartsWith(message));
    }

public:
    // Public, so the row lambdas at namespace scope can call it without a fixture instance. The
    // lambda captures its arguments by reference and moves the optional ones into the request.
    static Reply saveDraft(const std::string& title, std::optional<std::string> agenda,
                           std::optional<std::vector<Participant>> participants,
                           std::vector<PreMeetingMaterialInput> materials)
    {
        return call<std::string>([&](Core& core, Call<std::string> c) {
            core.meetings.meetingSaveDraft(std::move(c),
                                           {0, std::nullopt, title, std::move(agenda), std::move(participants),
                                            std::move(materials)});
        });
    }
};

// Builds the material id from "m-", the markdown's byte count and at most the first 8 bytes of the
// file name. `substr` returns the whole name when it is shorter. For example, `material("b.md",
// "b")` gets the id "m-1b.md".
PreMeetingMaterialInput material(const std::string& fileName, std::string markdown)
{
    return {"m-" + std::to_string(markdown.size()) + fileName.substr(0, 8), fileName, FileType::md, std::move(markdown)};
}

// Returns `count` copies of one participant. Rows that test the count use a short name, so only
// the count goes past its limit.
std::vector<Participant> participants(std::size_t count, const std::string& name, std::optional<std::string> role)
{
    return std::vector<Participant>(count, Participant{name, std::move(role)});
}

// The form of a meeting, wherever it is stored: a draft, a start, an import,
// a rename and the materials stored at a start.
class MeetingFormLimitsTest : public StoredTextLimitsTest {};

// A draft is created first, so rows that need an existing meeting get its id. After the refusal,
// the meeting count, the draft's materials and the draft's title must all be as they were.
TEST_P(MeetingFormLimitsTest, ATextPastItsLimitIsRefusedAndNothingIsStored)
{
    const std::string id = draft("评审");
    const std::size_t before = meetings().size();

    expectRefused(GetParam().refusedCall(id), GetParam().message);

    // An unchanged count catches rows that would have created a meeting, such as the draft and
    // start rows.
    EXPECT_EQ(meetings().size(), before);
    // The draft was saved with no materials, so any material here could only come from the row.
    // Only InsertedMaterials writes into this draft.
    const auto stored = call<std::vector<PreMeetingMaterial>>([&](Core& core, Call<std::vector<PreMeetingMaterial>> c) {
                            core.materials.listPreMeetingMaterials(std::move(c), {0, id});
                        }).value<std::vector<PreMeetingMaterial>>();
    EXPECT_TRUE(stored.empty());
    for (const Meeting& m : meetings()) {
        if (m.id == id) {
            EXPECT_EQ(m.title, "评审");
        }
    }
}

// `kTitle` is one code point past the title limit and is shared by the DraftTitle, Rename and
// StartTitle rows. `kLongName` is shared by ParticipantName and ImportParticipants.
const std::string kTitle = repeated("题", kMaxMeetingTitleCodePoints + 1);
const std::string kLongName = repeated("王", kMaxParticipantNameCodePoints + 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingFormLimitsTest,
    testing::Values(
        LimitCase{"DraftTitle", [](const std::string&) { return StoredTextLimitsTest::saveDraft(kTitle, {}, {}, {}); },
                  "会议标题不能超过 100 字"},
        LimitCase{"DraftAgenda",
                  [](const std::string&) {
                      return StoredTextLimitsTest::saveDraft("t", repeated("议", kMaxAgendaCodePoints + 1), {}, {});
                  },
                  "会议议程不能超过 500 字"},
        LimitCase{"ParticipantName",
                  [](const std::string&) {
                      return StoredTextLimitsTest::saveDraft("t", {}, participants(1, kLongName, std::nullopt), {});
                  },
                  "参会人姓名不能超过 50 字"},
        LimitCase{"ParticipantRole",
                  [](const std::string&) {
                      return StoredTextLimitsTest::saveDraft(
                          "t", {}, participants(1, "王总", repeated("职", kMaxParticipantRoleCodePoints + 1)), {});
                  },
                  "参会人角色不能超过 50 字"},
        LimitCase{"ParticipantCount",
                  [](const std::string&) {
                      return StoredTextLimitsTest::saveDraft("t", {}, participants(kMaxParticipants + 1, "王总", {}), {});
                  },
                  "参会人不能超过 500 位"},
        LimitCase{"MaterialFileName",
                  [](const std::string&) {
                      return StoredTextLimitsTest::saveDraft(
                          "t", {}, {}, {material(repeated("名", kMaxMaterialFileNameCodePoints + 1), "# 议程")});
                  },
                  "材料文件名不能超过 255 字"},
        LimitCase{"MaterialMarkdown",
                  [](const std::string&) {
                      // Markdown is limited in bytes, not code points, so ASCII 'a' is used:
                      // `kMaxMaterialMarkdownBytes + 1` characters is exactly one byte past.
                      return StoredTextLimitsTest::saveDraft(
                          "t", {}, {}, {material("a.md", std::string(kMaxMaterialMarkdownBytes + 1, 'a'))});
                  },
                  "材料「a.md」的文字超过 2 MB"},
        LimitCase{"AllMaterialsTogether",
                  [](const std::string&) {
                      // With N the total limit, each of the three materials holds N/3 + 1 bytes.
                      // Together that is 3·(N/3 + 1) = N − N mod 3 + 3, which is always past N.
                      // For example, N = 10 gives 3·4 = 12 bytes. The fill byte is each name's
                      // first letter.
                      std::vector<PreMeetingMaterialInput> three;
                      for (const char* name : {"a.md", "b.md", "c.md"})
                          three.push_back(material(name, std::string(kMaxMaterialsMarkdownBytes / 3 + 1, name[0])));
                      return StoredTextLimitsTest::saveDraft("t", {}, {}, three);
                  },
                  "会议材料的文字合计不能超过 2 MB"},
        LimitCase{"MaterialCount",
                  [](const std::string&) {
                      std::vector<PreMeetingMaterialInput> many;
                      // `i <= kMaxMaterials` runs kMaxMaterials + 1 times. With a limit of 2 it
                      // would make 0.md, 1.md and 2.md, each holding a few bytes, so only the
                      // count is past its limit.
                      for (std::size_t i = 0; i <= kMaxMaterials; ++i)
                          many.push_back(material(std::to_string(i) + ".md", std::to_string(i)));
                      return StoredTextLimitsTest::saveDraft("t", {}, {}, many);
                  },
                  "会议材料不能超过 100 个"},
        LimitCase{"InsertedMaterials",
                  [](const std::string& id) {
                      // This is the one row that adds to the draft made by the test. The empty
                      // material list checked afterwards shows the oversized file was not stored.
                      return call<MaterialPersistSummary>([&](Core& core, Call<MaterialPersistSummary> c) {
                          core.materials.insertPreMeetingMaterials(
                              std::move(c), {0, id, {material("a.md", std::string(kMaxMaterialMarkdownBytes + 1, 'a'))}});
                      });
                  },
                  "材料「a.md」的文字超过 2 MB"},
        LimitCase{"Rename",
                  [](const std::string& id) {
                      // Renames the test's draft to the overlong title. The test then finds the
                      // draft still holding its original title.
                      return call<void>(
                          [&](Core& core, Call<void> c) { core.meetings.meetingRename(std::move(c), {0, id, kTitle}); });
                  },
                  "会议标题不能超过 100 字"},
        LimitCase{"StartTitle",
                  [](const std::string&) {
                      return call<std::string>([&](Core& core, Call<std::string> c) {
                          // Starts a meeting under a fixed id with an overlong title and every
                          // optional field left empty. The unchanged meeting count shows nothing
                          // was created.
                          core.meetings.meetingStart(std::move(c), {0, "3f1c7a9e-2b4d-4e8f-9a1b-5c6d7e8f9a0b", kTitle,
                                                                    std::nullopt, std::nullopt, std::nullopt,
                                                                    std::nullopt});
                      });
                  },
                  "会议标题不能超过 100 字"},
        LimitCase{"StartHotword",
                  [](const std::string&) {
                      return call<std::string>([&](Core& core, Call<std::string> c) {
                          // The title "t" is within its limit, so the refusal can only come from
                          // the single hotword, which is one past its limit.
                          core.meetings.meetingStart(
                              std::move(c), {0, "3f1c7a9e-2b4d-4e8f-9a1b-5c6d7e8f9a0b", "t", std::nullopt, std::nullopt,
                                             std::nullopt,
                                             std::vector<Hotword>{{repeated("热", kMaxHotwordCodePoints + 1), 1}}});
                      });
                  },
                  "热词不能超过 50 字"},
        LimitCase{"ImportParticipants",
                  [](const std::string&) {
                      // The expected refusal names the participant, not the audio file. So this
                      // row passes only if the name is measured before the upload is handled. A
                      // fresh port receives the progress sink.
                      const std::int64_t port = test::openPort();
                      return call<std::string>([&](Core& core, Call<std::string> c) {
                          core.importing.importAudioUpload(
                              std::move(c), {0, "/tmp/none.wav", "3f1c7a9e-2b4d-4e8f-9a1b-5c6d7e8f9a0c", "t", "",
                                             participants(1, kLongName, std::nullopt), {},
                                             test::sinkOn<ImportProgress>(port)});
                      });
                  },
                  "参会人姓名不能超过 50 字"}),
    [](const testing::TestParamInfo<LimitCase>& row) { return row.param.name; });

// Every text at its limit is stored, and read back as it was given.
TEST_F(StoredTextLimitsTest, AFormAtEveryLimitIsStored)
{
    // Every text here is exactly at its limit. The two materials hold `kMaxMaterialsMarkdownBytes
    // − 1` and 1 bytes, so their sum reaches the total limit without passing it.
    const std::string agenda = repeated("议", kMaxAgendaCodePoints);
    const auto people = participants(kMaxParticipants, repeated("王", kMaxParticipantNameCodePoints),
                                     repeated("职", kMaxParticipantRoleCodePoints));
    const std::string title = repeated("题", kMaxMeetingTitleCodePoints);
    const std::string id =
        saveDraft(title, agenda, people,
                  {material(repeated("名", kMaxMaterialFileNameCodePoints), std::string(kMaxMaterialsMarkdownBytes - 1, 'a')),
                   material("b.md", "b")})
            .value<std::string>();
    ASSERT_FALSE(id.empty());
    // Only the meeting with the returned id is checked. Title and agenda must come back byte for
    // byte, along with the full participant count.
    for (const Meeting& m : meetings()) {
        if (m.id != id)
            continue;
        EXPECT_EQ(m.title, title);
        EXPECT_EQ(m.agenda, agenda);
        ASSERT_TRUE(m.participants);
        EXPECT_EQ(m.participants->size(), kMaxParticipants);
    }
}

class HotwordLimitsTest : public StoredTextLimitsTest {};

TEST_P(HotwordLimitsTest, AHotwordPastItsLimitIsRefused)
{
    // Each row gets its own fresh draft, whose id is passed to the hotword call.
    expectRefused(GetParam().refusedCall(draft("热词")), GetParam().message);
}

const std::string kLongWord = repeated("热", kMaxHotwordCodePoints + 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, HotwordLimitsTest,
    testing::Values(
        LimitCase{"PhraseTableWord",
                  [](const std::string& id) {
                      return call<PhrasesResponse>([&](Core& core, Call<PhrasesResponse> c) {
                          core.hotwords.createPhrases(std::move(c), {0, {{kLongWord, 1}}, id});
                      });
                  },
                  "热词不能超过 50 字"},
        LimitCase{"PhraseTableCount",
                  [](const std::string& id) {
                      return call<PhrasesResponse>([&](Core& core, Call<PhrasesResponse> c) {
                          // `kMaxHotwords + 1` copies of a one-character word, so only the count
                          // is past its limit.
                          core.hotwords.createPhrases(std::move(c),
                                                      {0, std::vector<Hotword>(kMaxHotwords + 1, {"词", 1}), id});
                      });
                  },
                  "热词不能超过 5000 个"},
        LimitCase{"ImportHotwords",
                  [](const std::string& id) {
                      return call<void>([&](Core& core, Call<void> c) {
                          core.hotwords.markPhrasesDone(std::move(c), {0, id, "", std::vector<Hotword>{{kLongWord, 1}}});
                      });
                  },
                  "热词不能超过 50 字"},
        LimitCase{"CorrectedWord",
                  [](const std::string& id) {
                      return call<void>([&](Core& core, Call<void> c) {
                          core.hotwords.hotwordUserCorrect(std::move(c), {0, id, kLongWord});
                      });
                  },
                  "热词不能超过 50 字"}),
    [](const testing::TestParamInfo<LimitCase>& row) { return row.param.name; });

class SettingLimitsTest : public StoredTextLimitsTest {};

// A valid background and a valid setting are stored first. After the refused row, both must read
// back unchanged, which shows that a refused write does not replace or clear what was stored.
TEST_P(SettingLimitsTest, ASettingPastItsLimitIsRefusedAndTheStoredOneStays)
{
    // The second term is exactly at the term limit, so the accepted side of that limit is covered
    // here as well.
    const std::vector<std::string> terms{"AI", repeated("术", kMaxWorkTermCodePoints)};
    ASSERT_EQ(call<void>([&](Core& core, Call<void> c) { core.settings.setWorkBackground(std::move(c), {0, terms}); })
                  .action(),
              0);
    ASSERT_EQ(call<void>([](Core& core, Call<void> c) { core.settings.configSet(std::move(c), {0, "noteStyle", "detailed"}); })
                  .action(),
              0);

    // Setting rows take no id and ignore the empty string passed to them.
    expectRefused(GetParam().refusedCall(""), GetParam().message);

    using Terms = std::optional<std::vector<std::string>>;
    // The read-back is compared as an optional, so a cleared background, not just a changed one,
    // would fail the check.
    EXPECT_EQ(call<Terms>([](Core& core, Call<Terms> c) { core.settings.getWorkBackground(std::move(c), {0}); })
                  .value<Terms>(),
              Terms(terms));
    using Value = std::optional<std::string>;
    EXPECT_EQ(call<Value>([](Core& core, Call<Value> c) { core.settings.configGet(std::move(c), {0, "noteStyle"}); })
                  .value<Value>(),
              Value("detailed"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingLimitsTest,
    testing::Values(
        LimitCase{"WorkTerm",
                  [](const std::string&) {
                      return call<void>([](Core& core, Call<void> c) {
                          core.settings.setWorkBackground(std::move(c), {0, {repeated("术", kMaxWorkTermCodePoints + 1)}});
                      });
                  },
                  "术语不能超过 10 字"},
        LimitCase{"WorkTermCount",
                  [](const std::string&) {
                      std::vector<std::string> terms;
                      // `i <= kMaxWorkTerms` gives kMaxWorkTerms + 1 short terms "T0", "T1", and
                      // so on, one more than allowed.
                      for (std::size_t i = 0; i <= kMaxWorkTerms; ++i)
                          terms.push_back("T" + std::to_string(i));
                      return call<void>(
                          [&](Core& core, Call<void> c) { core.settings.setWorkBackground(std::move(c), {0, terms}); });
                  },
                  "最多添加 60 个术语"},
        LimitCase{"SettingValue",
                  [](const std::string&) {
                      return call<void>([](Core& core, Call<void> c) {
                          // In ASCII one character is one code point, so
                          // `kMaxSettingValueCodePoints + 1` of 'a' is one past. The key
                          // "noteStyle" is the one stored by the test, which must keep "detailed".
                          core.settings.configSet(std::move(c),
                                                  {0, "noteStyle", std::string(kMaxSettingValueCodePoints + 1, 'a')});
                      });
                  },
                  "设置值不能超过 1000 字"},
        LimitCase{"SettingKey",
                  [](const std::string&) {
                      return call<void>([](Core& core, Call<void> c) {
                          core.settings.configSet(std::move(c), {0, std::string(kMaxSettingKeyCodePoints + 1, 'k'), "1"});
                      });
                  },
                  "设置项名称不能超过 100 字"}),
    [](const testing::TestParamInfo<LimitCase>& row) { return row.param.name; });

class ChatLimitsTest : public StoredTextLimitsTest {
public:
    // Loads the messages stored for a session. An empty result means the question was never
    // stored.
    static std::vector<ChatMessage> history(const std::string& sessionId)
    {
        using Messages = std::vector<ChatMessage>;
        return call<Messages>([&](Core& core, Call<Messages> c) {
                   core.chat.chatHistoryLoad(std::move(c), {0, sessionId, 200});
               }).value<Messages>();
    }
};

// A question past its limit fails the call itself, before it is stored:
// the history stays empty and no answer is streamed.
TEST_P(ChatLimitsTest, AQuestionOrTitlePastItsLimitIsRefusedAndNothingIsStored)
{
    // The new topic's id serves both as the session for `ask` and as the topic for the rename row.
    const std::string topic = call<std::string>([](Core& core, Call<std::string> c) {
                                  core.chat.chatTopicCreate(std::move(c), {0});
                              }).value<std::string>();

    expectRefused(GetParam().refusedCall(topic), GetParam().message);

    EXPECT_TRUE(history(topic).empty());
    using Topics = std::vector<ChatTopic>;
    for (const ChatTopic& t : call<Topics>([](Core& core, Call<Topics> c) {
             core.chat.chatTopicsList(std::move(c), {0});
         }).value<Topics>()) {
        if (t.id == topic) {
            // No code point takes more than 4 bytes in UTF-8, so a title within
            // `kMaxTopicTitleCodePoints` code points fits in four times that many bytes.
            EXPECT_LE(t.title.size(), 4 * kMaxTopicTitleCodePoints);
        }
    }
}

// The default argument opens a new port on each call unless the caller passes one. The answer's
// sink is on that port, so a caller that passes its own port can then wait on it.
Reply ask(const std::string& sessionId, const std::string& question, std::int64_t port = test::openPort())
{
    return call<void>([&](Core& core, Call<void> c) {
        core.chat.ragAsk(std::move(c), {0, test::sinkOn<std::string>(port), sessionId, question, "recent", false});
    });
}

// An answer still streaming when the test ends would run into the
// process's exit.
bool streamEnded(std::int64_t port)
{
    // Polls the messages posted to the port until one of them starts with the byte 2, or until
    // `waitFor` gives up.
    return test::waitFor([port] {
        for (const test::Posted& posted : test::messagesOf(port)) {
            if (!posted.bytes.empty() && posted.bytes.front() == 2)
                return true;
        }
        return false;
    });
}

// The HugeQuestion row sends `8u << 20` = 8,388,608 bytes of 'q'. Its shorter expected prefix is
// also the start of the Question row's message, so either form of the refusal passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatLimitsTest,
    testing::Values(LimitCase{"Question",
                              [](const std::string& topic) {
                                  return ask(topic, repeated("问", kMaxQuestionCodePoints + 1));
                              },
                              "问题不能超过 2000 字，请精简后再问"},
                    LimitCase{"HugeQuestion",
                              [](const std::string& topic) { return ask(topic, std::string(8u << 20, 'q')); },
                              "问题不能超过 2000 字"},
                    LimitCase{"TopicTitle",
                              [](const std::string& topic) {
                                  return call<void>([&](Core& core, Call<void> c) {
                                      core.chat.chatTopicRename(
                                          std::move(c), {0, topic, repeated("题", kMaxTopicTitleCodePoints + 1)});
                                  });
                              },
                              "对话标题不能超过 50 字"}),
    [](const testing::TestParamInfo<LimitCase>& row) { return row.param.name; });

// A question exactly at its limit must be accepted, answered to the end, and stored as the topic's
// first message.
TEST_F(ChatLimitsTest, AQuestionAtItsLimitIsStoredAndAnswered)
{
    const std::string topic = call<std::string>([](Core& core, Call<std::string> c) {
                                  core.chat.chatTopicCreate(std::move(c), {0});
                              }).value<std::string>();
    const std::string question = repeated("问", kMaxQuestionCodePoints);
    const std::int64_t port = test::openPort();
    EXPECT_EQ(ask(topic, question, port).action(), 0);
    EXPECT_TRUE(streamEnded(port)) << "the answer never ended";
    ASSERT_FALSE(history(topic).empty());
    // The first stored message must be the question exactly as given.
    EXPECT_EQ(history(topic).front().content, question);
}

} // namespace
} // namespace cfcore
