// The Q&A topics: the day groups of the last message, the search, the
// panel's empty texts, the rename and delete rules, renaming and deleting in
// the core, and the topic list provider.

#include "features/qa/logic/qa_topics.h"

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include <QTimeZone>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/qa/logic/qa_service.h"
#include "native/api_error.h"
#include "native/generated/mock_chat_port.h"
#include "platform/state/provider_container.h"
#include "support/completed_task.h"
#include "support/fake_clock.h"

namespace cf {
namespace {

using testing::_;
using testing::NiceMock;

// Tests for the Q&A topic logic. topicGroupOf picks a label by counting fixed day spans back from
// today's midnight in the clock's zone, and groupTopicsByDay applies it to a whole list.
// QaTopicsController filters the groups by a trimmed, case-sensitive query and sets the panel's
// empty text. It sends rename and delete through QaService to a mocked chat port, and only on
// success does it reload and report a stat event. qaTopicsProvider fetches the list through a
// ProviderContainer whose service provider is overridden to use the mock.
const QTimeZone kZone(8 * 3600);
// One day in milliseconds (24 × 3600 × 1000), used to place topics a whole number of days before
// midnight.
constexpr qint64 kDayMs = 86'400'000;
// Log tag used to filter the captured lines in the failure tests.
const QString kTag = QStringLiteral("qa");

// 10:00 on 15 May 2024, UTC+8.
QDateTime tenOClock()
{
    return QDateTime(QDate(2024, 5, 15), QTime(10, 0), kZone);
}

// A clock standing at tenOClock().
std::unique_ptr<Clock> tenOClockClock()
{
    test::FakeClock clock;
    clock.setNow(tenOClock());
    return clock.clock();
}

// Today's midnight in kZone as epoch milliseconds. Every boundary in the cases below is an offset
// from this value, not from the current time of 10:00.
qint64 todayMidnightMs()
{
    return QDateTime(QDate(2024, 5, 15), QTime(0, 0), kZone).toMSecsSinceEpoch();
}

// Value-initialises the ChatTopic so the fields not set here are zero or empty; only the id,
// title, preview and time vary between tests.
ChatTopic topic(const char* id, qint64 lastMessageAtMs, const char* title = "新对话", const char* preview = "")
{
    ChatTopic t{};
    t.id = QString::fromLatin1(id);
    t.title = QString::fromUtf8(title);
    t.preview = QString::fromUtf8(preview);
    t.lastMessageAtMs = lastMessageAtMs;
    return t;
}

QStringList idsOf(const QList<ChatTopic>& topics)
{
    QStringList ids;
    for (const ChatTopic& t : topics)
        ids.push_back(t.id);
    return ids;
}

// One grouping case: a signed offset from today's midnight and the label expected for it.
struct GroupCase {
    const char* name;
    qint64 offsetFromMidnightMs;
    const char* label;
};

void PrintTo(const GroupCase& c, std::ostream* out)
{
    *out << c.name;
}

class TopicGroupTest : public testing::TestWithParam<GroupCase> {};

// Passes tenOClock() as the current time, so offsets from midnight up to +10 h fall before now and
// larger ones fall after it.
TEST_P(TopicGroupTest, CountsFixedSpansBeforeTodaysMidnight)
{
    EXPECT_EQ(topicGroupOf(todayMidnightMs() + GetParam().offsetFromMidnightMs, tenOClock()),
              QString::fromUtf8(GetParam().label));
}

// Traced bounds: anything at or after midnight is today, even 3 days ahead. From −1 ms back to
// exactly −24 h is yesterday. From −24 h −1 ms back to exactly −7 days is the 7-day label, and
// anything earlier is the oldest label. Each span therefore includes its far end.
INSTANTIATE_TEST_SUITE_P(
    Times, TopicGroupTest,
    testing::Values(GroupCase{"midnightToday", 0, "今天"},
                    GroupCase{"now", 10 * 3'600'000, "今天"},
                    GroupCase{"future", 3 * kDayMs, "今天"},
                    GroupCase{"oneMsBeforeMidnight", -1, "昨天"},
                    GroupCase{"yesterday2359", -60'000, "昨天"},
                    GroupCase{"exactly24hBefore", -kDayMs, "昨天"},
                    GroupCase{"justBefore24h", -kDayMs - 1, "最近 7 天"},
                    GroupCase{"exactlySevenDaysBefore", -7 * kDayMs, "最近 7 天"},
                    GroupCase{"justBeforeSevenDays", -7 * kDayMs - 1, "更早"},
                    GroupCase{"longAgo", -400 * kDayMs, "更早"}),
    [](const testing::TestParamInfo<GroupCase>& row) { return std::string(row.param.name); });

TEST(TopicGroupsTest, KeepTheLabelOrderAndTheListOrderInsideAndLeaveEmptyGroupsOut)
{
    const qint64 midnight = todayMidnightMs();
    // The input order is mixed on purpose. t2 comes before t1 although t1 is later, so the test
    // shows that topics keep their list order inside a group rather than being sorted by time.
    const QList<ChatTopic> topics{topic("old", midnight - 30 * kDayMs), topic("t2", midnight + 5),
                                  topic("week", midnight - 3 * kDayMs), topic("t1", midnight + 9)};
    const QList<QaTopicGroup> groups = groupTopicsByDay(topics, tenOClock());
    // Three groups, not four: no topic falls into yesterday, so that group is left out.
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups.at(0).label, QStringLiteral("今天"));
    EXPECT_EQ(idsOf(groups.at(0).topics), (QStringList{QStringLiteral("t2"), QStringLiteral("t1")}));
    EXPECT_EQ(groups.at(1).label, QStringLiteral("最近 7 天"));
    EXPECT_EQ(groups.at(2).label, QStringLiteral("更早"));
}

class QaTopicsControllerTest : public testing::Test {
protected:
    // Sets up one topic per group: a at midnight +1 ms (today), b two days back (7-day group) and
    // c ten days back (oldest). The titles and previews are distinct so that each search case can
    // hit a single field.
    QaTopicsControllerTest()
    {
        const qint64 midnight = todayMidnightMs();
        m_controller.setTopics({topic("a", midnight + 1, "周会复盘", "预算超支"),
                                topic("b", midnight - 2 * kDayMs, "Budget review", "下季度目标"),
                                topic("c", midnight - 10 * kDayMs, "客户反馈", "")});
    }

    // Flattens the visible groups into topic ids in display order, so a filter result is compared
    // as one list.
    QStringList shownIds() const
    {
        QStringList ids;
        for (const QaTopicGroup& group : m_controller.state().groups)
            ids += idsOf(group.topics);
        return ids;
    }

    // Captures log lines for the life of the fixture, so the failure tests can check exactly what
    // was logged.
    test::LogCapture m_log;
    std::shared_ptr<NiceMock<MockChatPort>> m_port = std::make_shared<NiceMock<MockChatPort>>();
    // Reload stub that only counts calls; count is mutable because the overridden reload() is
    // const.
    struct CountingReload final : QaTopicsReload {
        void reload() const override { ++count; }
        mutable int count = 0;
    };
    std::shared_ptr<CountingReload> m_reload = std::make_shared<CountingReload>();
    std::vector<std::pair<QString, StatDimensions>> m_events;
    // Declared after the port, reload and event list it uses, because members are initialised in
    // declaration order. The stat callback stores each event name with its dimensions in m_events.
    QaTopicsController m_controller{
        std::make_shared<QaService>(m_port, nullptr), m_reload, tenOClockClock(),
        [this](const QString& event, const StatDimensions& dimensions) { m_events.emplace_back(event, dimensions); }};
};

struct SearchCase {
    const char* name;
    const char* text;
    std::vector<const char*> ids;
    const char* emptyText;
};

void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name;
}

class QaTopicsSearchTest : public QaTopicsControllerTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(QaTopicsSearchTest, MatchesTitleOrPreviewAsAPlainCaseSensitiveSubstring)
{
    m_controller.setQuery(QString::fromUtf8(GetParam().text));
    QStringList expected;
    for (const char* id : GetParam().ids)
        expected.push_back(QString::fromLatin1(id));
    EXPECT_EQ(shownIds(), expected);
    EXPECT_EQ(m_controller.state().emptyText, QString::fromUtf8(GetParam().emptyText));
    // The stored query is the trimmed text, so the input "  目标 " is kept without its spaces.
    EXPECT_EQ(m_controller.state().query, QString::fromUtf8(GetParam().text).trimmed());
}

// Cases traced: whitespace alone acts like no query, and a title or a preview can match. "budget"
// misses "Budget review" because matching is case-sensitive. An empty result sets the no-match
// text, while any shown match leaves the empty text blank.
INSTANTIATE_TEST_SUITE_P(Queries, QaTopicsSearchTest,
                         testing::Values(SearchCase{"empty", "", {"a", "b", "c"}, ""},
                                         SearchCase{"spacesOnly", "   ", {"a", "b", "c"}, ""},
                                         SearchCase{"title", "客户", {"c"}, ""},
                                         SearchCase{"preview", "预算", {"a"}, ""},
                                         SearchCase{"trimmed", "  目标 ", {"b"}, ""},
                                         SearchCase{"caseDiffers", "budget", {}, "无匹配对话"},
                                         SearchCase{"exactCase", "Budget", {"b"}, ""},
                                         SearchCase{"noMatch", "不存在", {}, "无匹配对话"}),
                         [](const testing::TestParamInfo<SearchCase>& row) { return std::string(row.param.name); });

// The no-match text follows the query, not the list. With a query set, an empty list still says no
// match, and clearing the query switches to the no-topics text.
TEST_F(QaTopicsControllerTest, AnEmptyListSaysSoAndTheQueryOutlivesANewList)
{
    m_controller.setQuery(QStringLiteral("客户"));
    m_controller.setTopics({});
    EXPECT_EQ(m_controller.state().emptyText, QStringLiteral("无匹配对话"));
    m_controller.setQuery(QString());
    EXPECT_EQ(m_controller.state().emptyText, QStringLiteral("暂无对话"));
    EXPECT_TRUE(m_controller.state().groups.isEmpty());
}

TEST_F(QaTopicsControllerTest, RenameSendsTheTrimmedTitleThenReloadsAndCounts)
{
    // The port must receive the title with its leading and trailing spaces removed.
    EXPECT_CALL(*m_port, chatTopicRename(QStringLiteral("a"), QStringLiteral("周会复盘")))
        .WillOnce([](const QString&, const QString&) { return test::readyVoid(); });
    // A success is ok with an empty message, and it is followed by exactly one reload and one stat
    // event.
    EXPECT_EQ(test::completed(m_controller.renameTopic(QStringLiteral("a"), QStringLiteral("  周会复盘 "))),
              (QaTopicActionOutcome{true, QString()}));
    EXPECT_EQ(m_reload->count, 1);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events.front().first, QStringLiteral("qa_session_managed"));
    EXPECT_EQ(m_events.front().second, (StatDimensions{{QStringLiteral("action"), QStringLiteral("rename")}}));
}

TEST_F(QaTopicsControllerTest, ABlankTitleIsNotSent)
{
    // A whitespace-only title is refused before the port is reached; Times(0) fails the test on
    // any call.
    EXPECT_CALL(*m_port, chatTopicRename(_, _)).Times(0);
    EXPECT_FALSE(test::completed(m_controller.renameTopic(QStringLiteral("a"), QStringLiteral("   "))).ok);
    EXPECT_EQ(m_reload->count, 0);
}

TEST_F(QaTopicsControllerTest, AFailedRenameTellsWhyAndChangesNothing)
{
    // Two failures in turn. An ApiError with a known code gives a rename-failed message with the
    // code's user text appended, and a plain exception gives the generic retry message. Both log
    // the topic id, followed by either the code and message or the exception text.
    EXPECT_CALL(*m_port, chatTopicRename(_, _))
        .WillOnce([](const QString&, const QString&) {
            return test::failingVoid(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
        })
        .WillOnce([](const QString&, const QString&) { return test::failingVoid(std::runtime_error("boom")); });
    EXPECT_EQ(test::completed(m_controller.renameTopic(QStringLiteral("a"), QStringLiteral("新标题"))),
              (QaTopicActionOutcome{false, QStringLiteral("重命名失败：网络连接失败，请检查网络后重试")}));
    EXPECT_EQ(test::completed(m_controller.renameTopic(QStringLiteral("a"), QStringLiteral("新标题"))),
              (QaTopicActionOutcome{false, QStringLiteral("重命名失败，请重试")}));
    EXPECT_EQ(m_reload->count, 0);
    EXPECT_TRUE(m_events.empty());
    EXPECT_THAT(m_log.lines(kTag),
                testing::ElementsAre(QStringLiteral("ERROR topic rename failed: a: NETWORK_ERROR offline"),
                                     QStringLiteral("ERROR topic rename failed: a: boom")));
}

TEST_F(QaTopicsControllerTest, DeleteReloadsAndCountsAndAFailureIsReported)
{
    // The first delete succeeds and the second fails with an ApiError for the same id.
    EXPECT_CALL(*m_port, chatTopicDelete(QStringLiteral("b")))
        .WillOnce([](const QString&) { return test::readyVoid(); })
        .WillOnce([](const QString&) {
            return test::failingVoid(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("locked")));
        });
    EXPECT_TRUE(test::completed(m_controller.deleteTopic(QStringLiteral("b"))).ok);
    EXPECT_EQ(m_reload->count, 1);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events.front().second, (StatDimensions{{QStringLiteral("action"), QStringLiteral("delete")}}));

    // A failed delete gives the generic message even for a known code, and the reload count stays
    // at 1 from the first call.
    EXPECT_EQ(test::completed(m_controller.deleteTopic(QStringLiteral("b"))),
              (QaTopicActionOutcome{false, QStringLiteral("删除失败，请重试")}));
    EXPECT_EQ(m_reload->count, 1);
    // Only the prefix with the topic id is checked, not the text after it.
    EXPECT_THAT(m_log.lines(kTag), testing::Contains(testing::Truly([](const QString& line) {
                    return line.startsWith(QStringLiteral("ERROR topic delete failed: b: "));
                })));
}

TEST(QaTopicRulesTest, RenameCounterSaveAndDeleteRules)
{
    // The counter uses the trimmed text in UTF-16 units: "周会 😀" is 2 + 1 + 2 for the surrogate
    // pair, which gives 5 out of 50.
    EXPECT_EQ(topicRenameCounter(QString()), QStringLiteral("0/50"));
    EXPECT_EQ(topicRenameCounter(QStringLiteral(" 周会 😀")), QStringLiteral("5/50"));
    EXPECT_FALSE(canSaveTopicTitle(QStringLiteral(" \t ")));
    EXPECT_TRUE(canSaveTopicTitle(QStringLiteral(" 周会 ")));

    // Delete is refused only when the id equals the active topic and the third flag is true;
    // changing any one of the three inputs allows it.
    const std::optional<QString> active = QStringLiteral("a");
    EXPECT_FALSE(canDeleteTopic(QStringLiteral("a"), active, true));
    EXPECT_TRUE(canDeleteTopic(QStringLiteral("a"), active, false));
    EXPECT_TRUE(canDeleteTopic(QStringLiteral("b"), active, true));
    EXPECT_TRUE(canDeleteTopic(QStringLiteral("a"), std::nullopt, true));
}

TEST(QaTopicsProviderTest, ListsTheCoresTopicsAndLogsAFailure)
{
    test::LogCapture log;
    auto port = std::make_shared<NiceMock<MockChatPort>>();
    // The first list call succeeds and the second fails, so invalidating the provider is what
    // makes the failure appear.
    EXPECT_CALL(*port, chatTopicsList())
        .WillOnce([] { return test::ready(QList<ChatTopic>{topic("a", 1), topic("b", 2)}); })
        .WillOnce([] {
            return test::failing<QList<ChatTopic>>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db")));
        });
    // Retries of a failed provider wait for ever: the clock never moves.
    test::FakeClock clock;
    ProviderContainer container(clock.clock());
    // Replaces the service provider, so qaTopicsProvider reads its topics through the mocked port.
    container.overrideWith(qaServiceProvider,
                           [port](Ref) { return std::make_shared<const QaService>(port, nullptr); });
    EXPECT_EQ(idsOf(test::completed(container.future(qaTopicsProvider))),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Invalidation makes the next read fetch again, and that fetch meets the second, failing mock
    // call.
    container.invalidate(qaTopicsProvider);
    const AsyncValue<QList<ChatTopic>> failed = container.read(qaTopicsProvider);
    EXPECT_TRUE(failed.hasError());
    // The failure is logged once, with its code and message after the tag.
    EXPECT_THAT(log.lines(kTag),
                testing::ElementsAre(QStringLiteral("ERROR chat topics list failed: INTERNAL_ERROR: db")));
}

} // namespace
} // namespace cf
