// Question answering through the core: retrieval over stored meetings, the
// answer stream, its failures, the topics and the rule that an answer
// lands in the account it was asked in.

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "cfcore/generated/core_types_wire.h"
#include "chat/answer_text.h"
#include "chat/chat_store.h"
#include "chat/meeting_search.h"
#include "common/database.h"
#include "common/search_text.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "meetings/meeting_store.h"
#include "notes/note_store.h"
#include "runtime/scheduler.h"
#include "support/core_calls.h"
#include "transcript/transcript_store.h"

namespace cfcore {
namespace {

using test::call;
using test::Reply;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

struct Stream {
    std::vector<std::string> items;
    bool ended = false;
};

Stream streamOf(std::int64_t port)
{
    Stream stream;
    for (const test::Posted& posted : test::messagesOf(port)) {
        if (posted.bytes.empty())
            continue;
        if (posted.bytes.front() == 2) {
            stream.ended = true;
            continue;
        }
        cfwire::WireDeserializer reader(posted.bytes.data() + 1, posted.bytes.size() - 1);
        stream.items.push_back(cfwire::Codec<std::string>::read(reader));
    }
    return stream;
}

struct Asked {
    Reply reply;
    std::int64_t streamPort = 0;
};

Asked ask(const std::string& sessionId, const std::string& question, const std::string& scope, bool thinking = false)
{
    Asked asked;
    asked.streamPort = test::openPort();
    asked.reply = call<void>([&](Core& core, Call<void> c) {
        core.chat.ragAsk(std::move(c), {0, test::sinkOn<std::string>(asked.streamPort), sessionId, question, scope,
                                        thinking});
    });
    return asked;
}

Stream finished(const Asked& asked)
{
    EXPECT_TRUE(test::waitFor([&] { return streamOf(asked.streamPort).ended; })) << "the stream never ended";
    return streamOf(asked.streamPort);
}

std::vector<ChatMessage> history(const std::string& sessionId, std::int64_t limit = 200)
{
    return call<std::vector<ChatMessage>>([&](Core& core, Call<std::vector<ChatMessage>> c) {
               core.chat.chatHistoryLoad(std::move(c), {0, sessionId, limit});
           }).value<std::vector<ChatMessage>>();
}

std::string createTopic()
{
    return call<std::string>([](Core& core, Call<std::string> c) { core.chat.chatTopicCreate(std::move(c), {}); })
        .value<std::string>();
}

std::vector<ChatTopic> topics()
{
    return call<std::vector<ChatTopic>>([](Core& core, Call<std::vector<ChatTopic>> c) {
               core.chat.chatTopicsList(std::move(c), {});
           }).value<std::vector<ChatTopic>>();
}

Reply rename(const std::string& id, const std::string& title)
{
    return call<void>([&](Core& core, Call<void> c) { core.chat.chatTopicRename(std::move(c), {0, id, title}); });
}

Reply removeTopic(const std::string& id)
{
    return call<void>([&](Core& core, Call<void> c) { core.chat.chatTopicDelete(std::move(c), {0, id}); });
}

void setCloud(bool enabled)
{
    call<void>([&](Core& core, Call<void> c) { core.settings.setCloudFeaturesEnabled(std::move(c), {0, enabled}); });
}

std::vector<std::string> texts(const std::vector<ChatMessage>& messages)
{
    std::vector<std::string> out;
    for (const ChatMessage& m : messages)
        out.push_back(m.role + ":" + m.content);
    return out;
}

// Meetings written straight into the open account.
class ChatHandlersTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Scheduler::instance().setSpeedFactor(100);
        s_dbPath = test::openFreshCore("chat");
        ASSERT_FALSE(s_dbPath.empty());
        setCloud(true);
        const std::int64_t now = Scheduler::instance().nowMs();
        s_budget = addMeeting("预算评审会", MeetingStatus::ended, now - 2 * kDayMs,
                              {{"我们讨论了第三季度的预算方案和各部门的意见", false},
                               {"下周一之前提交预算报告给财务", false},
                               {"午饭吃什么", false},
                               {"预算必须在月底前确认", true}});
        s_product = addMeeting("产品周会", MeetingStatus::ended, now - 3 * kDayMs,
                               {{"新版本的发布时间定在五月", false}, {"Roadmap review with the Design team", false}});
        s_old = addMeeting("旧预算会", MeetingStatus::ended, now - 120 * kDayMs, {{"去年的预算报告已经归档", false}});
        s_live = addMeeting("正在开的会", MeetingStatus::recording, now, {{"预算报告的初稿", false}});
    }

    struct Line {
        const char* text;
        bool keyed;
    };

    static std::string addMeeting(const std::string& title, MeetingStatus status, std::int64_t endedAtMs,
                                  const std::vector<Line>& lines)
    {
        const std::string id = newUuidV4();
        test::onWorker([&] {
            Database& db = Core::instance().context.database();
            Meeting meeting{};
            meeting.id = id;
            meeting.title = title;
            meeting.startedAtMs = endedAtMs - 3600000;
            if (status != MeetingStatus::recording)
                meeting.endedAtMs = endedAtMs;
            meeting.status = status;
            meeting.source = "live";
            writeMeeting(db, meeting);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string segmentId = "s" + std::to_string(i + 1);
                const auto at = static_cast<std::int64_t>(i) * 10000;
                insertFinalSegment(db, {segmentId, id, 0, lines[i].text, at, at + 5000, SegmentSource::final_, 0});
                if (lines[i].keyed)
                    setSegmentKeyed(db, id, segmentId, true);
            }
        });
        return id;
    }

    static std::vector<SearchHit> search(SearchScope scope, const std::string& sessionId, const std::string& question)
    {
        std::vector<SearchHit> hits;
        test::onWorker([&] {
            hits = searchMeetings(Core::instance().context.database(), scope, sessionId, question,
                                  Scheduler::instance().nowMs());
        });
        return hits;
    }

    static std::vector<std::string> hitTexts(const std::vector<SearchHit>& hits)
    {
        std::vector<std::string> out;
        for (const SearchHit& h : hits)
            out.push_back(h.text);
        return out;
    }

    static inline std::string s_dbPath;
    static inline std::string s_budget;
    static inline std::string s_product;
    static inline std::string s_old;
    static inline std::string s_live;
};

TEST_F(ChatHandlersTest, RecentScopeRanksByBm25OverEndedMeetingsOfNinetyDays)
{
    const auto hits = search(SearchScope::recent, "topic", "预算报告什么时候提交");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().text, "下周一之前提交预算报告给财务");
    EXPECT_EQ(hits.front().meetingTitle, "预算评审会");
    EXPECT_EQ(hits.front().speaker, "发言人 1");
    for (const SearchHit& h : hits) {
        EXPECT_GT(h.score, 0);
        EXPECT_NE(h.meetingId, s_old) << "older than 90 days";
        EXPECT_NE(h.meetingId, s_live) << "not ended";
    }
    EXPECT_THAT(hitTexts(search(SearchScope::recent, "topic", "ROADMAP")),
                ElementsAre("Roadmap review with the Design team"));
    EXPECT_THAT(hitTexts(search(SearchScope::recent, "topic", "饭")), ElementsAre("午饭吃什么"));
    EXPECT_TRUE(search(SearchScope::recent, "topic", "量子计算").empty());
}

TEST_F(ChatHandlersTest, CurrentScopeSearchesTheSessionMeetingWithKeySegmentsFirst)
{
    const auto hits = search(SearchScope::current, s_budget, "预算");
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits.front().text, "预算必须在月底前确认");
    EXPECT_TRUE(hits.front().keyed);
    for (const SearchHit& h : hits)
        EXPECT_EQ(h.meetingId, s_budget);
    // A meeting still recording is its own session's scope.
    EXPECT_THAT(hitTexts(search(SearchScope::current, s_live, "预算报告")), ElementsAre("预算报告的初稿"));
}

TEST_F(ChatHandlersTest, QuestionFullOfQuerySyntaxIsOnlyText)
{
    for (const char* question : {"预算\" OR * NEAR/3 -午饭 ^\"", "\"*()-^:", "预算 NOT 午饭", "午饭 OR"}) {
        EXPECT_NO_THROW(search(SearchScope::recent, "topic", question)) << question;
    }
    // "NOT" is only a word here: both sides are searched.
    EXPECT_THAT(hitTexts(search(SearchScope::current, s_budget, "吃什么 NOT 午饭")), ElementsAre("午饭吃什么"));
}

TEST_F(ChatHandlersTest, EditedSegmentIsFoundByItsNewTextAtOnceAndDeletedMeetingsLeaveTheIndex)
{
    const std::string id = addMeeting("临时会", MeetingStatus::ended, Scheduler::instance().nowMs() - kDayMs,
                                      {{"原来的说法", false}, {"别的内容", false}});
    test::onWorker([&] { setSegmentText(Core::instance().context.database(), id, "s1", "改成灰度发布计划"); });
    EXPECT_THAT(hitTexts(search(SearchScope::current, id, "灰度发布")), ElementsAre("改成灰度发布计划"));
    EXPECT_TRUE(search(SearchScope::current, id, "原来的说法").empty());
    test::onWorker([&] {
        replaceInSegments(Core::instance().context.database(), id, "别的", "另外的");
    });
    EXPECT_THAT(hitTexts(search(SearchScope::current, id, "另外")), ElementsAre("另外的内容"));

    std::int64_t indexed = -1;
    test::onWorker([&] {
        Database& db = Core::instance().context.database();
        deleteStoredMeeting(db, id);
        Statement st(db, "SELECT count(*) FROM segment_search WHERE segment_search MATCH ?1;");
        st.bind(1, "\"" + meetingScopeToken(id) + "\"").step();
        indexed = st.integer(0);
    });
    EXPECT_EQ(indexed, 0);
}

TEST_F(ChatHandlersTest, NotesAreSearchedBesideTheTranscriptAndFollowTheirEdits)
{
    const std::string id = addMeeting("纪要会", MeetingStatus::ended, Scheduler::instance().nowMs() - kDayMs,
                                      {{"随便聊聊", false}});
    const auto writeNoteText = [&](const std::string& content) {
        test::onWorker([&] { writeNote(Core::instance().context.database(), {id, content, "actionItems", 1}); });
    };
    writeNoteText("# 会议纪要\n\n## 决策\n- **灰度发布**推迟到六月\n- 其他事项");
    auto hits = search(SearchScope::current, id, "灰度发布什么时候");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(hits.front().note);
    EXPECT_EQ(hits.front().text, "灰度发布推迟到六月");
    EXPECT_THAT(extractAnswer(hits), HasSubstr("- 会议纪要（《纪要会》）：灰度发布推迟到六月 [1]"));
    EXPECT_THAT(hitsFrame(hits), HasSubstr("\"sourceType\":\"note\""));
    EXPECT_THAT(hitsFrame(hits), testing::Not(HasSubstr("startedAt")));

    // A regenerated note replaces the old one in the index at once.
    writeNoteText("全部改为线上评审");
    EXPECT_TRUE(search(SearchScope::current, id, "灰度发布").empty());
    EXPECT_THAT(hitTexts(search(SearchScope::current, id, "线上评审")), ElementsAre("全部改为线上评审"));

    std::int64_t indexed = -1;
    test::onWorker([&] {
        Database& db = Core::instance().context.database();
        deleteStoredMeeting(db, id);
        Statement st(db, "SELECT count(*) FROM note_search WHERE note_search MATCH ?1;");
        st.bind(1, "\"" + meetingScopeToken(id) + "\"").step();
        indexed = st.integer(0);
    });
    EXPECT_EQ(indexed, 0);
}

TEST_F(ChatHandlersTest, AnswerStreamsThinkingHitsChunksAndDone)
{
    const std::string topic = createTopic();
    const std::string question = "预算报告什么时候提交给财务部门，谁来负责跟进这件事？";
    const Asked asked = ask(topic, question, "recent", true);
    ASSERT_EQ(asked.reply.action(), 0);
    const Stream stream = finished(asked);
    ASSERT_GE(stream.items.size(), 5u);

    std::size_t at = 0;
    std::size_t thinking = 0;
    while (at < stream.items.size() && stream.items[at] == kThinkingFrame)
        ++at, ++thinking;
    EXPECT_GE(thinking, 2u) << "a deep think of 3 to 6 s keeps alive every 2 s";
    ASSERT_LT(at, stream.items.size());
    const std::string hits = stream.items[at++];
    ASSERT_THAT(hits, StartsWith("[HITS: "));
    const auto list = nlohmann::json::parse(hits.substr(7, hits.size() - 8));
    ASSERT_TRUE(list.is_array());
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.at(0).at("text"), "下周一之前提交预算报告给财务");
    EXPECT_TRUE(list.at(0).at("meetingDate").is_number_integer());
    EXPECT_TRUE(list.at(0).at("startedAt").is_number_integer());

    std::string answer;
    for (; at + 1 < stream.items.size(); ++at) {
        const std::string& chunk = stream.items[at];
        EXPECT_LE(codePointCount(chunk), 5u);
        EXPECT_FALSE(readsAsControlFrame(chunk)) << chunk;
        answer += chunk;
    }
    EXPECT_EQ(stream.items.back(), kDoneFrame);
    EXPECT_THAT(answer, StartsWith("根据会议记录，相关内容如下："));
    EXPECT_THAT(answer, HasSubstr("- 发言人 1（00:10，《预算评审会》）：下周一之前提交预算报告给财务 [1]"));
    EXPECT_THAT(answer, testing::EndsWith("（以上为本地检索摘录，非 AI 生成）"));

    EXPECT_THAT(texts(history(topic)), ElementsAre("user:" + question, "assistant:" + answer));
    const auto listed = topics();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().id, topic);
    EXPECT_EQ(listed.front().title, firstCodePoints(question, 20));
    EXPECT_EQ(listed.front().preview, "根据会议记录，相关内容如下：");
}

TEST_F(ChatHandlersTest, NoHitsAnswersNotFoundWithAnEmptyHitsFrame)
{
    const std::string topic = createTopic();
    const Stream stream = finished(ask(topic, "量子计算", "recent"));
    ASSERT_GE(stream.items.size(), 3u);
    EXPECT_EQ(stream.items.front(), kThinkingFrame);
    const auto hits = std::find_if(stream.items.begin(), stream.items.end(),
                                   [](const std::string& item) { return item.rfind("[HITS: ", 0) == 0; });
    ASSERT_NE(hits, stream.items.end());
    EXPECT_EQ(*hits, "[HITS: []]");
    std::string answer;
    for (auto it = hits + 1; it + 1 < stream.items.end(); ++it)
        answer += *it;
    EXPECT_EQ(answer, kNotFoundAnswer);
    EXPECT_EQ(stream.items.back(), kDoneFrame);
}

TEST_F(ChatHandlersTest, RefusesAtOnceWithoutSessionQuestionOrScope)
{
    struct Case {
        const char* session;
        const char* question;
        const char* scope;
        const char* code;
    };
    // A question past its limit is refused before it is stored or searched for.
    std::string tooLong;
    for (int i = 0; i < 2001; ++i)
        tooLong += "问";
    for (const Case& c : {Case{"", "预算", "recent", "MEETING_ID_REQUIRED"}, Case{"t", "  \n", "recent", "BAD_REQUEST"},
                          Case{"t", "预算", "all", "BAD_REQUEST"}, Case{"t", tooLong.c_str(), "recent", "CONTENT_TOO_LONG"}}) {
        const Asked asked = ask(c.session, c.question, c.scope);
        EXPECT_EQ(asked.reply.error().first, c.code) << c.question << c.scope;
        EXPECT_TRUE(test::messagesOf(asked.streamPort).empty());
    }
    EXPECT_TRUE(history("t").empty());
}

struct FailureCase {
    const char* name;
    const char* code;
    bool cloud;
    bool inject;
    std::size_t questionLength;
};

class ChatFailureTest : public ChatHandlersTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ChatFailureTest, FailureIsAnErrorFrameAndAStoredMarker)
{
    const FailureCase& c = GetParam();
    if (!c.cloud)
        setCloud(false);
    if (c.inject)
        test::onWorker([&] { Core::instance().engine.failNext("ragAsk", 1, c.code); });
    std::string question;
    for (std::size_t i = 0; i < c.questionLength; ++i)
        question += "问";
    const std::string topic = createTopic();
    const Stream stream = finished(ask(topic, question, "recent"));
    setCloud(true);
    ASSERT_FALSE(stream.items.empty());
    EXPECT_THAT(stream.items.back(), StartsWith(std::string("[ERROR: ") + c.code + "|"));
    EXPECT_TRUE(readsAsControlFrame(stream.items.back()));
    EXPECT_THAT(texts(history(topic)),
                ElementsAre("user:" + question, std::string("assistant:[FAILED: ") + c.code + "]"));
}

INSTANTIATE_TEST_SUITE_P(Failures, ChatFailureTest,
                         testing::Values(FailureCase{"CloudOff", "CLOUD_DISABLED", false, false, 4},
                                         FailureCase{"Upstream", "LLM_UPSTREAM_FAIL", true, true, 4},
                                         FailureCase{"Network", "NETWORK_ERROR", true, true, 4}),
                         [](const testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST_F(ChatHandlersTest, TwoThousandCodePointsAreStillAnswered)
{
    std::string question;
    for (int i = 0; i < 2000; ++i)
        question += "问";
    const Stream stream = finished(ask(createTopic(), question, "recent"));
    EXPECT_EQ(stream.items.back(), kDoneFrame);
}

TEST_F(ChatHandlersTest, CancelledAnswerIsStoredAndADeletedTopicDropsIt)
{
    const std::string kept = createTopic();
    const Asked cancelled = ask(kept, "预算", "recent", true);
    test::closePort(cancelled.streamPort);
    ASSERT_TRUE(test::waitFor([&] { return history(kept).size() == 2; }));
    EXPECT_THAT(history(kept).back().content, StartsWith("根据会议记录"));

    const std::string dropped = createTopic();
    const Asked asked = ask(dropped, "预算", "recent", true);
    ASSERT_EQ(removeTopic(dropped).action(), 0);
    EXPECT_EQ(finished(asked).items.back(), kDoneFrame);
    EXPECT_TRUE(history(dropped).empty());

    // A meeting's own session goes with the meeting.
    const std::string meeting = addMeeting("将删除", MeetingStatus::ended, Scheduler::instance().nowMs(), {{"预算", false}});
    const Asked onMeeting = ask(meeting, "预算", "current", true);
    test::onWorker([&] { deleteStoredMeeting(Core::instance().context.database(), meeting); });
    finished(onMeeting);
    EXPECT_TRUE(history(meeting).empty());
}

TEST_F(ChatHandlersTest, TopicsAreListedByLastMessageAndManaged)
{
    const std::string first = createTopic();
    const std::string second = createTopic();
    auto listed = topics();
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, second) << "a new topic is visible at once, first";
    EXPECT_EQ(listed[1].id, first);
    EXPECT_TRUE(isUuidV4(first));
    EXPECT_EQ(listed[0].title, kNewTopicTitle);
    EXPECT_EQ(listed[0].preview, "");

    EXPECT_EQ(rename(first, "   ").error().first, "BAD_REQUEST");
    EXPECT_EQ(rename("no-such-topic", "标题").error().first, "BAD_REQUEST");
    ASSERT_EQ(rename(first, "  周会问题 ").action(), 0);
    // A renamed topic keeps its name when its first question comes.
    finished(ask(first, "预算什么时候确认", "recent"));
    listed = topics();
    EXPECT_EQ(listed[0].id, first) << "its message is the newest";
    EXPECT_EQ(listed[0].title, "周会问题");

    ASSERT_EQ(removeTopic(first).action(), 0);
    EXPECT_TRUE(history(first).empty());
    for (const ChatTopic& t : topics())
        EXPECT_NE(t.id, first);
    EXPECT_EQ(removeTopic(first).error().first, "BAD_REQUEST");
}

TEST_F(ChatHandlersTest, HistoryGivesTheNewestMessagesOldestFirst)
{
    const std::string topic = createTopic();
    test::onWorker([&] {
        for (int i = 1; i <= 5; ++i)
            appendMessage(Core::instance().context.database(), topic, i % 2 ? kUserRole : kAssistantRole,
                          "m" + std::to_string(i), i);
    });
    EXPECT_THAT(texts(history(topic, 3)), ElementsAre("user:m3", "assistant:m4", "user:m5"));
    EXPECT_EQ(history(topic, 0).size(), 0u);
    EXPECT_EQ(history(topic).size(), 5u);
}

// Last: it leaves the core on the other account for a while.
TEST_F(ChatHandlersTest, AnswerLandsInTheAccountItWasAskedInAfterASwitch)
{
    const std::string topic = createTopic();
    const Asked asked = ask(topic, "预算", "recent", true);
    const std::string otherPath = s_dbPath.substr(0, s_dbPath.rfind("/_unauth/")) + "/other/confera.db";
    const auto switchTo = [](const std::string& path) {
        test::onWorker([&] { Core::instance().context.switchAccountDatabase(std::make_unique<Database>(path)); });
    };
    switchTo(otherPath);
    EXPECT_EQ(finished(asked).items.back(), kDoneFrame);
    std::int64_t otherMessages = -1;
    test::onWorker([&] {
        Statement st(Core::instance().context.database(), "SELECT count(*) FROM chat_messages;");
        st.step();
        otherMessages = st.integer(0);
    });
    EXPECT_EQ(otherMessages, 0);
    switchTo(s_dbPath);
    EXPECT_THAT(texts(history(topic)), ElementsAre("user:预算", StartsWith("assistant:根据会议记录")));
}

} // namespace
} // namespace cfcore
