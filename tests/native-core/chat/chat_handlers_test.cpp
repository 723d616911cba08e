// Question answering through the core: retrieval over stored meetings, the
// answer stream, its failures, the topics and the rule that an answer
// lands in the account it was asked in.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
#include "common/storage_keys.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "materials/material_conversion.h"
#include "runtime/scheduler.h"
#include "store/meeting_store.h"
#include "store/note_store.h"
#include "store/transcript_store.h"
#include "support/core_calls.h"
#include "support/material_fixtures.h"
#include "support/schema_rewind.h"

namespace cfcore {
namespace {

using test::call;
using test::Reply;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// One day in milliseconds, 86,400,000. The fixture places meetings 1, 2, 3 and 120 days before the
// manual clock's "now" by multiplying it.
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// Everything decoded so far from one stream port. `items` holds each decoded string in arrival
// order, and `ended` turns true once the end marker has been seen.
struct Stream {
    std::vector<std::string> items;
    bool ended = false;
};

// Re-reads every message posted to the port on each call, so callers can poll it while the answer
// is still streaming. Empty messages are skipped. A message whose first byte is 2 only sets
// `ended`. Any other message has its first byte dropped and the rest read as one wire string.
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
        // The reader starts one byte in, so the leading tag byte never becomes part of the decoded
        // text.
        cfwire::WireDeserializer reader(posted.bytes.data() + 1, posted.bytes.size() - 1);
        stream.items.push_back(cfwire::Codec<std::string>::read(reader));
    }
    return stream;
}

// The immediate reply of ragAsk together with the port its frames keep arriving on after that
// reply.
struct Asked {
    Reply reply;
    std::int64_t streamPort = 0;
};

// The port is opened before the call so the sink already exists when the core starts posting. The
// returned reply holds only ragAsk's own outcome; the answer itself follows on `streamPort`.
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

// The answers' keep-alives and chunks are timed on the core's clock, which
// stands still in these tests: it moves on until `done` holds.
bool waitMovingTheClock(const std::function<bool()>& done)
{
    // waitFor's own result is returned, so this is false when `done` never held before waitFor
    // gave up. Each miss moves the manual clock 100 ms.
    return test::waitFor([&] {
        if (done())
            return true;
        Scheduler::instance().advanceManualClock(100);
        return false;
    });
}

// A stream that never ends is recorded as a failure, but whatever did arrive is still returned, so
// the caller's own checks run on the partial stream.
Stream finished(const Asked& asked)
{
    EXPECT_TRUE(waitMovingTheClock([&] { return streamOf(asked.streamPort).ended; })) << "the stream never ended";
    return streamOf(asked.streamPort);
}

// Loads through the chat handler. The default limit of 200 is above any message count these tests
// create, so it returns the whole history.
std::vector<ChatMessage> history(const std::string& sessionId, std::int64_t limit = 200)
{
    return call<std::vector<ChatMessage>>([&](Core& core, Call<std::vector<ChatMessage>> c) {
               core.chat.chatHistoryLoad(std::move(c), {0, sessionId, limit});
           }).value<std::vector<ChatMessage>>();
}

// The new topic's id as generated by the core; TopicsAreListedByLastMessageAndManaged expects it
// to be a UUID v4.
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

// Returns the raw Reply so a test can check either `action()` for success or `error().first` for
// the refusal code.
Reply rename(const std::string& id, const std::string& title)
{
    return call<void>([&](Core& core, Call<void> c) { core.chat.chatTopicRename(std::move(c), {0, id, title}); });
}

Reply removeTopic(const std::string& id)
{
    return call<void>([&](Core& core, Call<void> c) { core.chat.chatTopicDelete(std::move(c), {0, id}); });
}

// The reply is not inspected. Failure cases rely on this to switch cloud features off and back on
// around one question.
void setCloud(bool enabled)
{
    call<void>([&](Core& core, Call<void> c) { core.settings.setCloudFeaturesEnabled(std::move(c), {0, enabled}); });
}

// Flattens each message to "role:content", e.g. "user:m3", so a whole conversation can be compared
// with ElementsAre in one expression.
std::vector<std::string> texts(const std::vector<ChatMessage>& messages)
{
    std::vector<std::string> out;
    for (const ChatMessage& m : messages)
        out.push_back(m.role + ":" + m.content);
    return out;
}

// Each test on an account of its own, with the same meetings written
// straight into it: what one test stores never reaches another.
class ChatHandlersTest : public testing::Test {
protected:
    // Runs once for the suite. The manual clock starts at a fixed instant and only moves when a
    // test advances it, so the meeting ages below and the 90-day window are exact.
    static void SetUpTestSuite()
    {
        Scheduler::instance().setSpeedFactor(100);
        Scheduler::instance().useManualClock(1'765'000'000'000);
        s_corePath = test::openFreshCore("chat");
        ASSERT_FALSE(s_corePath.empty());
    }

    // Each test switches the core to a brand-new database. The path is the part of `s_corePath`
    // before "/_unauth/" plus "/test-N/confera.db", where the static counter makes N 1, 2, 3…
    // across the run.
    void SetUp() override
    {
        static int accounts = 0;
        m_dbPath =
            s_corePath.substr(0, s_corePath.rfind("/_unauth/")) + "/test-" + std::to_string(++accounts) + "/confera.db";
        test::onWorker([&] { Core::instance().context.switchAccountDatabase(std::make_unique<Database>(m_dbPath)); });
        // Every test starts with cloud features on; only the CloudOff failure case turns them off.
        setCloud(true);
        // The four meetings cover the scope rules. Budget ended 2 days ago, product 3 days ago,
        // the old one 120 days ago (beyond 90 days), and the live one is still recording with no
        // end time.
        const std::int64_t now = Scheduler::instance().nowMs();
        m_budget = addMeeting("预算评审会", MeetingStatus::ended, now - 2 * kDayMs,
                              {{"我们讨论了第三季度的预算方案和各部门的意见", false},
                               {"下周一之前提交预算报告给财务", false},
                               {"午饭吃什么", false},
                               {"预算必须在月底前确认", true}});
        m_product = addMeeting("产品周会", MeetingStatus::ended, now - 3 * kDayMs,
                               {{"新版本的发布时间定在五月", false}, {"Roadmap review with the Design team", false}});
        m_old = addMeeting("旧预算会", MeetingStatus::ended, now - 120 * kDayMs, {{"去年的预算报告已经归档", false}});
        m_live = addMeeting("正在开的会", MeetingStatus::recording, now, {{"预算报告的初稿", false}});
    }

    // One transcript line to store. `keyed` marks the segment as a key segment after it is
    // inserted.
    struct Line {
        const char* text;
        bool keyed;
    };

    // Writes the meeting and its segments on the worker. The meeting starts one hour (3,600,000
    // ms) before `endedAtMs`, and a recording meeting gets no end time at all.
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
                // Segment ids are "s1", "s2", …, which is how later edits address a line, e.g.
                // "s1".
                const std::string segmentId = "s" + std::to_string(i + 1);
                // Line i starts at i × 10 s and lasts 5 s. The second line therefore starts at
                // 10,000 ms and is cited as "00:10" in AnswerStreamsThinkingHitsChunksAndDone.
                const auto at = static_cast<std::int64_t>(i) * 10000;
                insertFinalSegment(db, {segmentId, id, 0, lines[i].text, at, at + 5000, SegmentSource::final_, 0});
                if (lines[i].keyed)
                    setSegmentKeyed(db, id, segmentId, true);
            }
        });
        return id;
    }

    // Calls searchMeetings directly, bypassing the chat handler, with "now" taken from the manual
    // clock, so recency is judged against the same instant the meetings were placed at.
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

    // The database the core opened first; each test's account sits beside it.
    static inline std::string s_corePath;
    // This test's own account database. It is used to switch back after another account and as the
    // folder that holds the generated .docx.
    std::string m_dbPath;
    std::string m_budget;
    std::string m_product;
    std::string m_old;
    std::string m_live;
};

TEST_F(ChatHandlersTest, RecentScopeRanksByBm25OverEndedMeetingsOfNinetyDays)
{
    // The session id "topic" stands for any non-meeting session. The expected first hit holds both
    // 预算报告 and 提交, outranking lines that hold only 预算.
    const auto hits = search(SearchScope::recent, "topic", "预算报告什么时候提交");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().text, "下周一之前提交预算报告给财务");
    EXPECT_EQ(hits.front().meetingTitle, "预算评审会");
    EXPECT_EQ(hits.front().speaker, "发言人 1");
    for (const SearchHit& h : hits) {
        EXPECT_GT(h.score, 0);
        // Hits in the recent scope are checked one by one, so no hit from the 120-day-old or
        // still-recording meeting may appear at any rank.
        EXPECT_NE(h.meetingId, m_old) << "older than 90 days";
        EXPECT_NE(h.meetingId, m_live) << "not ended";
    }
    // Case is ignored: "ROADMAP" finds "Roadmap". A single character such as "饭" is enough to
    // match a word inside "午饭".
    EXPECT_THAT(hitTexts(search(SearchScope::recent, "topic", "ROADMAP")),
                ElementsAre("Roadmap review with the Design team"));
    EXPECT_THAT(hitTexts(search(SearchScope::recent, "topic", "饭")), ElementsAre("午饭吃什么"));
    EXPECT_TRUE(search(SearchScope::recent, "topic", "量子计算").empty());
}

TEST_F(ChatHandlersTest, CurrentScopeSearchesTheSessionMeetingWithKeySegmentsFirst)
{
    // Three of the budget meeting's four lines contain 预算. The keyed line comes first even though
    // other lines hold more of the question's text.
    const auto hits = search(SearchScope::current, m_budget, "预算");
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits.front().text, "预算必须在月底前确认");
    EXPECT_TRUE(hits.front().keyed);
    for (const SearchHit& h : hits)
        EXPECT_EQ(h.meetingId, m_budget);
    // A meeting still recording is its own session's scope.
    EXPECT_THAT(hitTexts(search(SearchScope::current, m_live, "预算报告")), ElementsAre("预算报告的初稿"));
}

TEST_F(ChatHandlersTest, QuestionFullOfQuerySyntaxIsOnlyText)
{
    // Each question mixes quotes, wildcards, NEAR, minus, caret and parentheses. The search must
    // treat them as text, and throwing would fail the test.
    for (const char* question : {"预算\" OR * NEAR/3 -午饭 ^\"", "\"*()-^:", "预算 NOT 午饭", "午饭 OR"}) {
        EXPECT_NO_THROW(search(SearchScope::recent, "topic", question)) << question;
    }
    // "NOT" is only a word here: both sides are searched.
    EXPECT_THAT(hitTexts(search(SearchScope::current, m_budget, "吃什么 NOT 午饭")), ElementsAre("午饭吃什么"));
}

TEST_F(ChatHandlersTest, EditedSegmentIsFoundByItsNewTextAtOnceAndDeletedMeetingsLeaveTheIndex)
{
    const std::string id = addMeeting("临时会", MeetingStatus::ended, Scheduler::instance().nowMs() - kDayMs,
                                      {{"原来的说法", false}, {"别的内容", false}});
    // Rewrites the text of s1 in place; the old wording must stop matching in the same breath.
    test::onWorker([&] { setSegmentText(Core::instance().context.database(), id, "s1", "改成灰度发布计划"); });
    EXPECT_THAT(hitTexts(search(SearchScope::current, id, "灰度发布")), ElementsAre("改成灰度发布计划"));
    EXPECT_TRUE(search(SearchScope::current, id, "原来的说法").empty());
    test::onWorker([&] {
        // Substring replacement across the meeting's segments, turning "别的内容" into "另外的内容".
        replaceInSegments(Core::instance().context.database(), id, "别的", "另外的");
    });
    EXPECT_THAT(hitTexts(search(SearchScope::current, id, "另外")), ElementsAre("另外的内容"));

    std::int64_t indexed = -1;
    test::onWorker([&] {
        Database& db = Core::instance().context.database();
        deleteStoredMeeting(db, id);
        // Counts rows left in segment_search for the deleted meeting. Quoting the scope token
        // makes MATCH read it as one phrase rather than as query syntax.
        Statement st(db, "SELECT count(*) FROM segment_search WHERE segment_search MATCH ?1;");
        st.bind(1, "\"" + meetingScopeToken(id) + "\"").step();
        indexed = st.integer(0);
    });
    EXPECT_EQ(indexed, 0);
}

// Across meetings the search reads an index of the recent meetings alone:
// a meeting that ends later joins it, edits show at once, a deleted meeting
// leaves nothing behind.
TEST_F(ChatHandlersTest, TheRecentIndexFollowsNewMeetingsEditsAndDeletions)
{
    // Checked before the meeting exists, so the later hit can only come from the index picking up
    // the new meeting.
    EXPECT_TRUE(search(SearchScope::recent, "topic", "灰度方案评审").empty());
    const std::string id = addMeeting("发布会", MeetingStatus::ended, Scheduler::instance().nowMs() - kDayMs,
                                      {{"灰度方案下周评审", false}, {"其他安排", false}});
    EXPECT_THAT(hitTexts(search(SearchScope::recent, "topic", "灰度方案评审")), ElementsAre("灰度方案下周评审"));
    test::onWorker([&] { setSegmentText(Core::instance().context.database(), id, "s1", "改为蓝绿发布"); });
    EXPECT_THAT(hitTexts(search(SearchScope::recent, "topic", "蓝绿发布")), ElementsAre("改为蓝绿发布"));
    EXPECT_TRUE(search(SearchScope::recent, "topic", "灰度方案评审").empty());
    test::onWorker([&] {
        // A segment added to a meeting already indexed. After the edit to s1, it is the only line
        // still holding 灰度方案.
        insertFinalSegment(Core::instance().context.database(),
                           {"s9", id, 0, "补充一句灰度方案", 90000, 95000, SegmentSource::final_, 0});
    });
    EXPECT_THAT(hitTexts(search(SearchScope::recent, "topic", "灰度方案")), ElementsAre("补充一句灰度方案"));

    std::int64_t indexed = -1;
    test::onWorker([&] {
        Database& db = Core::instance().context.database();
        deleteStoredMeeting(db, id);
        // The same scope-token count as before, against the recent index this time. The
        // recent-scope search after it must also come back empty.
        Statement st(db, "SELECT count(*) FROM recent_segment_search WHERE recent_segment_search MATCH ?1;");
        st.bind(1, "\"" + meetingScopeToken(id) + "\"").step();
        indexed = st.integer(0);
    });
    EXPECT_EQ(indexed, 0);
    EXPECT_TRUE(search(SearchScope::recent, "topic", "蓝绿发布").empty());
}

TEST_F(ChatHandlersTest, NotesAreSearchedBesideTheTranscriptAndFollowTheirEdits)
{
    // The transcript line shares no words with the questions below, so any hit has to come from
    // the note.
    const std::string id = addMeeting("纪要会", MeetingStatus::ended, Scheduler::instance().nowMs() - kDayMs,
                                      {{"随便聊聊", false}});
    const auto writeNoteText = [&](const std::string& content) {
        test::onWorker([&] { writeNote(Core::instance().context.database(), {id, content, "actionItems", 1}); });
    };
    // The cited text "灰度发布推迟到六月" shows the list marker and the bold markup stripped. The heading
    // lines match no question and are never cited.
    writeNoteText("# 会议纪要\n\n## 决策\n- **灰度发布**推迟到六月\n- 其他事项");
    auto hits = search(SearchScope::current, id, "灰度发布什么时候");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits.front().source, SearchHitSource::note);
    EXPECT_EQ(hits.front().text, "灰度发布推迟到六月");
    // A note hit is labelled as the meeting's notes with the title in 《》 and no speaker or time.
    // The frame carries sourceType "note" and no startedAt.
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

// A meeting whose note heading repeats the words of the questions asked:
// only passages that answer are cited, each once, and a question the
// meeting has no answer to gets none.
TEST_F(ChatHandlersTest, CitesOnlyPassagesCoveringTheQuestionNeverANoteHeadingAndEachOnce)
{
    // Both the meeting title and the note heading repeat words of every question. The cases below
    // expect neither of them to be cited.
    const std::string id = addMeeting("第三季度产品路线图", MeetingStatus::ended, Scheduler::instance().nowMs() - kDayMs,
                                      {{"导出功能交给李雷负责，月底前完成", false},
                                       {"预算报告下周五提交给财务", false},
                                       {"导出的文件有点大", false},
                                       {"新版本下周上线", false}});
    test::onWorker([&] {
        writeNote(Core::instance().context.database(),
                  {id, "# 第三季度产品路线图：谁负责导出功能与预算提交\n\n## 要点\n- 导出功能交给李雷负责，月底前完成\n- 路线图按季度拆分",
                   "actionItems", 1});
    });
    struct Case {
        const char* question;
        std::vector<std::string> cited;
    };
    // Each case names exactly the texts cited. An empty list means the question, though phrased
    // like the others, finds nothing.
    for (const Case& c : {Case{"谁负责导出功能？", {"导出功能交给李雷负责，月底前完成"}},
                          Case{"预算什么时候提交？", {"预算报告下周五提交给财务"}},
                          Case{"量子计算什么时候上线？", {}}}) {
        const auto hits = search(SearchScope::current, id, c.question);
        EXPECT_EQ(hitTexts(hits), c.cited) << c.question;
        if (!hits.empty()) {
            // The note's line repeats the segment: merged into it, which
            // has a place in the meeting to show.
            EXPECT_EQ(hits.front().source, SearchHitSource::segment) << c.question;
            // The merged hit keeps the segment's id, which the note line alone would not have.
            EXPECT_FALSE(hits.front().segmentId.empty());
        }
    }
    EXPECT_EQ(extractAnswer(search(SearchScope::current, id, "量子计算什么时候上线？")), kNotFoundAnswer);
}

// A material stored with a meeting answers what the transcript does not,
// cited as a material of its meeting, in both scopes, until it is removed.
TEST_F(ChatHandlersTest, MaterialsAreSearchedInChunksAsMaterialsOfTheirMeeting)
{
    const std::string id = addMeeting("需求评审", MeetingStatus::ended, Scheduler::instance().nowMs() - kDayMs,
                                      {{"今天过一下需求", false}});
    // The agenda holds a list and a table. A table row is expected to come back as its cells
    // joined by a space.
    const std::vector<PreMeetingMaterialInput> materials{
        {"m-agenda", "议程.md", FileType::md, "# 会议议程\n\n- 导出功能：负责人王芳\n- 权限模块：负责人赵强\n\n| 事项 | 截止 |\n|---|---|\n| 预算提交 | 五月十日 |"}};
    // An action of 0 is taken as the materials having been stored; the searches below depend on
    // it.
    ASSERT_EQ(call<MaterialPersistSummary>([&](Core& core, Call<MaterialPersistSummary> c) {
                  core.materials.insertPreMeetingMaterials(std::move(c), {0, id, materials});
              }).action(),
              0);
    // The same question runs in both scopes, with the meeting id as the session. The material must
    // be found among the other hits in each.
    for (const SearchScope scope : {SearchScope::current, SearchScope::recent}) {
        const auto hits = search(scope, id, "谁负责导出功能？");
        const auto material = std::find_if(hits.begin(), hits.end(),
                                           [](const SearchHit& h) { return h.source == SearchHitSource::material; });
        ASSERT_NE(material, hits.end());
        EXPECT_EQ(material->text, "导出功能：负责人王芳");
        EXPECT_EQ(material->fileName, "议程.md");
        EXPECT_EQ(material->meetingId, id);
    }
    // Only the table row answers this question, so it is the single hit. The answer labels it as a
    // material of 议程.md in the meeting 《需求评审》.
    const auto table = search(SearchScope::current, id, "预算什么时候提交");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.front().text, "预算提交 五月十日");
    EXPECT_THAT(extractAnswer(table), HasSubstr("- 会议材料 议程.md（《需求评审》）：预算提交 五月十日 [1]"));
    EXPECT_THAT(hitsFrame(table), HasSubstr("\"sourceType\":\"material\""));

    // After the materials are deleted, the question that only they answered finds nothing.
    call<void>([&](Core& core, Call<void> c) { core.materials.deletePreMeetingMaterials(std::move(c), {0, id}); });
    EXPECT_TRUE(search(SearchScope::current, id, "谁负责导出功能？").empty());
}

// One question asked in many ways: its word order, its function words and
// its punctuation never decide whether the note's row and the Word
// material's line that answer it are found, in the meeting's Q&A and in
// the global one; questions the meeting holds no answer to find nothing.
struct PhrasingCase {
    const char* question;
    bool answered;
};

// Makes gtest print the question itself when an instance fails, instead of the struct's bytes.
void PrintTo(const PhrasingCase& c, std::ostream* out)
{
    *out << c.question;
}

// Parameterised on a phrasing and a scope string. The scope string is passed as is to ragAsk.
class QuestionPhrasingTest
    : public ChatHandlersTest,
      public testing::WithParamInterface<std::tuple<PhrasingCase, const char*>> {
protected:
    // On top of the base fixture's meetings, adds a meeting whose note holds a responsibility
    // table and whose Word material names a different person for the same task.
    void SetUp() override
    {
        ChatHandlersTest::SetUp();
        m_meeting = addMeeting("测试排期会", MeetingStatus::ended, Scheduler::instance().nowMs() - kDayMs,
                               {{"今天把测试排期定下来", false}, {"接口联调下周开始", false}});
        test::onWorker([&] {
            writeNote(Core::instance().context.database(),
                      {m_meeting, "# 会议纪要\n\n## 分工\n\n| 事项 | 负责人 |\n| --- | --- |\n| 系统测试 | 王磊 |\n| 接口联调 | 李娜 |",
                       "actionItems", 1});
        });
        // The .docx is written beside this test's account database, so every test run gets its own
        // file.
        const std::string docx = std::filesystem::path(m_dbPath).parent_path() / "测试计划.docx";
        test::writeDocx(docx, test::docxParagraph("测试计划", R"(<w:pStyle w:val="Heading1"/>)") +
                                  test::docxParagraph("系统测试阶段：赵敏牵头") + test::docxParagraph("验收标准另行通知"));
        // The stored material is the converter's output for the file, so these cases also cover
        // what the Word conversion keeps.
        const ConvertedMaterial converted = convertMaterialFile(docx);
        const std::vector<PreMeetingMaterialInput> materials{
            {"m-plan", "测试计划.docx", converted.fileType, converted.markdown}};
        ASSERT_EQ(call<MaterialPersistSummary>([&](Core& core, Call<MaterialPersistSummary> c) {
                      core.materials.insertPreMeetingMaterials(std::move(c), {0, m_meeting, materials});
                  }).action(),
                  0);
    }

    std::string m_meeting;
};

TEST_P(QuestionPhrasingTest, FindsTheAnsweringLinesHoweverTheQuestionIsPhrased)
{
    const auto& [c, scope] = GetParam();
    // The current scope asks inside the meeting's own session. The recent scope asks from a fresh
    // topic.
    const std::string session = std::string(scope) == "current" ? m_meeting : createTopic();
    // Unlike the tests above, this goes through the whole ragAsk path, stream frames included.
    const Stream stream = finished(ask(session, c.question, scope));
    const auto frame = std::find_if(stream.items.begin(), stream.items.end(),
                                    [](const std::string& item) { return item.rfind("[HITS: ", 0) == 0; });
    ASSERT_NE(frame, stream.items.end());
    std::vector<std::string> cited;
    // substr(7, size − 8) removes the 7-character "[HITS: " prefix and the closing bracket. For
    // example, "[HITS: []]" (10 characters) yields "[]".
    for (const auto& hit : nlohmann::json::parse(frame->substr(7, frame->size() - 8)))
        cited.push_back(hit.at("sourceType").get<std::string>() + ":" + hit.at("text").get<std::string>());
    if (c.answered) {
        // The note row comes back as its cells joined by a space, and the Word paragraph comes
        // back whole. Order is not checked.
        EXPECT_THAT(cited, testing::UnorderedElementsAre("note:系统测试 王磊", "material:系统测试阶段：赵敏牵头"));
    } else {
        EXPECT_THAT(cited, testing::IsEmpty());
        std::string answer;
        // Joins every item between the hits frame and the last one, which is the done frame, into
        // the answer text.
        for (auto it = frame + 1; it + 1 < stream.items.end(); ++it)
            answer += *it;
        EXPECT_EQ(answer, kNotFoundAnswer);
    }
}

// 13 phrasings, 10 answered and 3 not, times 2 scopes give 26 instances.
INSTANTIATE_TEST_SUITE_P(
    Phrasings, QuestionPhrasingTest,
    testing::Combine(testing::Values(PhrasingCase{"谁负责系统测试", true}, PhrasingCase{"系统测试谁负责", true},
                                     PhrasingCase{"系统测试是谁负责的", true}, PhrasingCase{"系统测试由谁负责", true},
                                     PhrasingCase{"系统测试由谁来负责？", true},
                                     PhrasingCase{"请问系统测试由谁负责?", true},
                                     PhrasingCase{"系统测试是由谁来负责的呢？", true},
                                     PhrasingCase{"负责系统测试的是谁。", true}, PhrasingCase{"谁在负责系统测试", true},
                                     PhrasingCase{"谁来负责系统测试呢", true},
                                     // Asked the same way about what the meeting does not hold.
                                     PhrasingCase{"性能测试由谁负责？", false},
                                     PhrasingCase{"量子计算由谁来负责？", false},
                                     PhrasingCase{"系统由谁维护", false}),
                     testing::Values("current", "recent")),
    [](const testing::TestParamInfo<std::tuple<PhrasingCase, const char*>>& row) {
        // Instance names are the scope plus the running index. The index alone keeps them unique.
        return std::string(std::get<1>(row.param)) + std::to_string(row.index);
    });

TEST_F(ChatHandlersTest, AnswerStreamsThinkingHitsChunksAndDone)
{
    const std::string topic = createTopic();
    const std::string question = "预算报告什么时候提交给财务部门，谁来负责跟进这件事？";
    // Thinking is on, so keep-alive frames come before the hits frame.
    const Asked asked = ask(topic, question, "recent", true);
    ASSERT_EQ(asked.reply.action(), 0);
    const Stream stream = finished(asked);
    // At least two thinking frames, a hits frame, one chunk and the done frame make five.
    ASSERT_GE(stream.items.size(), 5u);

    std::size_t at = 0;
    std::size_t thinking = 0;
    // Counts the leading thinking frames. `at` is left on the first item that is not one, which
    // must be the hits frame.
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
    // Both the meeting date and the segment's start time must be integers in the frame.
    EXPECT_TRUE(list.at(0).at("meetingDate").is_number_integer());
    EXPECT_TRUE(list.at(0).at("startedAt").is_number_integer());

    std::string answer;
    for (; at + 1 < stream.items.size(); ++at) {
        const std::string& chunk = stream.items[at];
        // Each answer chunk is at most 5 code points and never looks like a control frame, so
        // joining them rebuilds the answer exactly.
        EXPECT_LE(codePointCount(chunk), 5u);
        EXPECT_FALSE(readsAsControlFrame(chunk)) << chunk;
        answer += chunk;
    }
    EXPECT_EQ(stream.items.back(), kDoneFrame);
    EXPECT_THAT(answer, StartsWith("根据会议记录，相关内容如下："));
    // "00:10" is the second segment's 10,000 ms start. "发言人 1" is the speaker label the stored
    // line gets.
    EXPECT_THAT(answer, HasSubstr("- 发言人 1（00:10，《预算评审会》）：下周一之前提交预算报告给财务 [1]"));
    EXPECT_THAT(answer, testing::EndsWith("（以上为本地检索摘录，非 AI 生成）"));

    // The history keeps the cited hits after the answer, for its chips.
    EXPECT_THAT(texts(history(topic)), ElementsAre("user:" + question, "assistant:" + answer + "\n" + hits));
    const auto listed = topics();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().id, topic);
    // The question is 26 code points long, so the title is cut to the first 20, ending at "谁来负责".
    EXPECT_EQ(listed.front().title, firstCodePoints(question, 20));
    // The preview is only the answer's first line.
    EXPECT_EQ(listed.front().preview, "根据会议记录，相关内容如下：");
}

TEST_F(ChatHandlersTest, NoHitsAnswersNotFoundWithAnEmptyHitsFrame)
{
    const std::string topic = createTopic();
    // Thinking is off here, yet the first item is still expected to be a thinking frame.
    const Stream stream = finished(ask(topic, "量子计算", "recent"));
    ASSERT_GE(stream.items.size(), 3u);
    EXPECT_EQ(stream.items.front(), kThinkingFrame);
    const auto hits = std::find_if(stream.items.begin(), stream.items.end(),
                                   [](const std::string& item) { return item.rfind("[HITS: ", 0) == 0; });
    ASSERT_NE(hits, stream.items.end());
    // Even with nothing found, the hits frame is sent, holding an empty array.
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
    // 2001 code points, one more than TwoThousandCodePointsAreStillAnswered sends. The limit lies
    // between the two.
    for (int i = 0; i < 2001; ++i)
        tooLong += "问";
    // An empty session, a whitespace-only question, an unknown scope "all" and an over-long
    // question are each refused with their own code.
    for (const Case& c : {Case{"", "预算", "recent", "MEETING_ID_REQUIRED"}, Case{"t", "  \n", "recent", "BAD_REQUEST"},
                          Case{"t", "预算", "all", "BAD_REQUEST"}, Case{"t", tooLong.c_str(), "recent", "CONTENT_TOO_LONG"}}) {
        const Asked asked = ask(c.session, c.question, c.scope);
        EXPECT_EQ(asked.reply.error().first, c.code) << c.question << c.scope;
        // A refused question posts nothing to its port at all.
        EXPECT_TRUE(test::messagesOf(asked.streamPort).empty());
    }
    // Session "t" was used by three refused cases, and it must hold no stored question either.
    EXPECT_TRUE(history("t").empty());
}

// `name` becomes the instance name. `code` is the expected failure code. `cloud` false asks with
// cloud features off. `inject` makes the core fail its next ragAsk with `code`. `questionLength`
// is the question's size in "问" characters.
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
        test::onWorker([&] { Core::instance().context.injectedFaults().failNext("ragAsk", 1, c.code); });
    std::string question;
    for (std::size_t i = 0; i < c.questionLength; ++i)
        question += "问";
    const std::string topic = createTopic();
    const Stream stream = finished(ask(topic, question, "recent"));
    // Cloud features are turned back on right after the stream ends, before any assertion can stop
    // the test.
    setCloud(true);
    ASSERT_FALSE(stream.items.empty());
    // The last frame starts with "[ERROR: ", the code and a '|'. Whatever follows the bar is not
    // checked.
    EXPECT_THAT(stream.items.back(), StartsWith(std::string("[ERROR: ") + c.code + "|"));
    EXPECT_TRUE(readsAsControlFrame(stream.items.back()));
    // The failed answer is stored as "[FAILED: code]" after the question.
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
    // The done frame shows that the longest allowed question is answered rather than refused.
    EXPECT_EQ(stream.items.back(), kDoneFrame);
}

TEST_F(ChatHandlersTest, CancelledAnswerIsStoredAndADeletedTopicDropsIt)
{
    const std::string kept = createTopic();
    const Asked cancelled = ask(kept, "预算", "recent", true);
    // Closing the port while the answer is still running stands for the asker going away. The
    // stored answer must still appear.
    test::closePort(cancelled.streamPort);
    // Moving the clock lets the abandoned answer finish, which is when its two messages exist.
    ASSERT_TRUE(waitMovingTheClock([&] { return history(kept).size() == 2; }));
    EXPECT_THAT(history(kept).back().content, StartsWith("根据会议记录"));

    const std::string dropped = createTopic();
    const Asked asked = ask(dropped, "预算", "recent", true);
    // The topic is deleted while its answer is still in progress. The stream still ends normally,
    // but nothing may be stored under the deleted id.
    ASSERT_EQ(removeTopic(dropped).action(), 0);
    EXPECT_EQ(finished(asked).items.back(), kDoneFrame);
    EXPECT_TRUE(history(dropped).empty());

    // A meeting's own session goes with the meeting.
    const std::string meeting = addMeeting("将删除", MeetingStatus::ended, Scheduler::instance().nowMs(), {{"预算", false}});
    const Asked onMeeting = ask(meeting, "预算", "current", true);
    // The meeting is deleted while its session's answer is in progress. Afterwards its session
    // must hold no messages.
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
    // Order is by last activity, so the second topic, created later, is listed first.
    EXPECT_EQ(listed[0].id, second) << "a new topic is visible at once, first";
    EXPECT_EQ(listed[1].id, first);
    EXPECT_TRUE(isUuidV4(first));
    EXPECT_EQ(listed[0].title, kNewTopicTitle);
    EXPECT_EQ(listed[0].preview, "");

    // A blank title and an unknown topic id are both refused with BAD_REQUEST. Surrounding spaces
    // are trimmed from an accepted title.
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
    // Deleting an already deleted topic is refused.
    EXPECT_EQ(removeTopic(first).error().first, "BAD_REQUEST");
}

TEST_F(ChatHandlersTest, HistoryGivesTheNewestMessagesOldestFirst)
{
    const std::string topic = createTopic();
    test::onWorker([&] {
        // Five messages m1…m5, with odd numbers stored as user messages and even ones as assistant
        // messages.
        for (int i = 1; i <= 5; ++i)
            appendMessage(Core::instance().context.database(), topic, i % 2 ? kUserRole : kAssistantRole,
                          "m" + std::to_string(i), i);
    });
    // A limit of 3 keeps the newest three and returns them oldest first. A limit of 0 returns
    // none.
    EXPECT_THAT(texts(history(topic, 3)), ElementsAre("user:m3", "assistant:m4", "user:m5"));
    EXPECT_EQ(history(topic, 0).size(), 0u);
    EXPECT_EQ(history(topic).size(), 5u);
}

TEST_F(ChatHandlersTest, AnswerLandsInTheAccountItWasAskedInAfterASwitch)
{
    const std::string topic = createTopic();
    const Asked asked = ask(topic, "预算", "recent", true);
    // Another account's database, beside the per-test ones, under "other".
    const std::string otherPath = s_corePath.substr(0, s_corePath.rfind("/_unauth/")) + "/other/confera.db";
    const auto switchTo = [](const std::string& path) {
        test::onWorker([&] { Core::instance().context.switchAccountDatabase(std::make_unique<Database>(path)); });
    };
    // The account is switched while the answer is still in progress.
    switchTo(otherPath);
    EXPECT_EQ(finished(asked).items.back(), kDoneFrame);
    std::int64_t otherMessages = -1;
    test::onWorker([&] {
        Statement st(Core::instance().context.database(), "SELECT count(*) FROM chat_messages;");
        st.step();
        otherMessages = st.integer(0);
    });
    // The account that was current when the answer finished gets no chat message from it.
    EXPECT_EQ(otherMessages, 0);
    switchTo(m_dbPath);
    // Back in the account the question was asked in, both the question and the answer are there.
    EXPECT_THAT(texts(history(topic)), ElementsAre("user:预算", StartsWith("assistant:根据会议记录")));
}

} // namespace
} // namespace cfcore

namespace cfcore {
namespace {

// A database whose materials were stored before materials were searchable
// has them indexed when this core opens it.
TEST(MaterialIndexMigrationTest, MaterialsStoredBeforeTheIndexAreIndexedWhenOpened)
{
    // mkdtemp replaces the trailing XXXXXX in place, so `folder` becomes the real directory name.
    std::string folder = "/tmp/cf-material-index-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // Removed however the test ends.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
        &folder, [](const std::string* path) { std::filesystem::remove_all(*path); });
    const std::string path = folder + "/confera.db";
    // Both opens below use this same key for the same folder.
    const StorageKey key = accountDatabaseKey(folder, "a");
    const std::string id = newUuidV4();
    {
        // This scope closes the database before it is reopened below, so the second open has to
        // bring the old schema up to date.
        Database db(path, key);
        Meeting meeting{};
        meeting.id = id;
        meeting.title = "旧会议";
        meeting.startedAtMs = 1;
        meeting.endedAtMs = 2;
        meeting.status = MeetingStatus::ended;
        meeting.source = "live";
        writeMeeting(db, meeting);
        // Back to the schema before materials were searchable, and what came after it.
        test::rewindMeetingsBeforeTitlePlaceholder(db);
        // Drops the material chunks, material search, recent index and import-failure tables along
        // with their triggers. It then sets user_version to 9, so the database reads as an older
        // schema.
        db.exec("DROP TRIGGER pre_meeting_materials_drop_chunks; DROP TABLE material_search;"
                " DROP TABLE material_chunks; DROP TRIGGER transcript_segments_recent_insert;"
                " DROP TRIGGER transcript_segments_recent_update; DROP TRIGGER transcript_segments_recent_delete;"
                " DROP TABLE recent_segment_search; DROP TABLE recent_search_meetings;"
                " DROP TABLE import_failures; PRAGMA user_version = 9;");
        // The material row is inserted with plain SQL after the rewind, so no chunk or index entry
        // exists for it before the reopen.
        Statement st(db, "INSERT INTO pre_meeting_materials (meeting_id, material_id, file_name, file_type, markdown,"
                         " content_hash, status, created_at_ms) VALUES (?1, 'm1', '分工.md', 'md', ?2, 'h', 'ready', 1);");
        st.bind(1, id).bind(2, std::string("# 分工\n- 导出功能由王芳负责")).run();
    }
    {
        Database db(path, key);
        // Reopening is expected to upgrade the schema to the latest version.
        EXPECT_EQ(db.schemaVersion(), latestSchemaVersion());
        // "now" is 3 ms, just after the meeting's end at 2. The only hit must be the material
        // line, found through the index built during the upgrade.
        const auto hits = searchMeetings(db, SearchScope::current, id, "谁负责导出功能", 3);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits.front().text, "导出功能由王芳负责");
        EXPECT_EQ(hits.front().fileName, "分工.md");
    }
}

} // namespace
} // namespace cfcore
