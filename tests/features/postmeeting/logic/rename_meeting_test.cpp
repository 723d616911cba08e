// The rename's rules (the field's start, counter and gate) and what a
// rename answers and tells the user for each outcome of the core and the
// list refresh.

#include "features/postmeeting/logic/rename_meeting.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <gmock/gmock.h>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

TEST(RenameMeetingRules, FieldStartsCutToFiftyCodePointsAndCountsThem)
{
    // Sixty copies of one ideograph are cut to fifty, and the counter then reads full.
    const QString sixty = QString(60, QChar(0x4F1A));
    EXPECT_EQ(renameInitialTitle(sixty), QString(50, QChar(0x4F1A)));
    EXPECT_EQ(renameCounterText(renameInitialTitle(sixty)), QStringLiteral("50/50"));
    EXPECT_EQ(renameInitialTitle(QStringLiteral("周会")), QStringLiteral("周会"));

    // An emoji outside the Basic Multilingual Plane is one code point.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(renameCounterText(emoji), QStringLiteral("1/50"));
    // 49 letters plus two emoji make 51 code points. The cut keeps the first emoji whole and drops
    // the second, and never splits a surrogate pair.
    const QString cut = renameInitialTitle(QString(49, QLatin1Char('a')) + emoji + emoji);
    EXPECT_EQ(cut, QString(49, QLatin1Char('a')) + emoji);

    // Surrounding spaces count in the counter.
    EXPECT_EQ(renameCounterText(QStringLiteral("  周会 ")), QStringLiteral("5/50"));
}

TEST(RenameMeetingRules, SaveNeedsTextBesidesSpaces)
{
    // Saving needs at least one character that is not whitespace. Tabs and the ideographic space
    // count as whitespace.
    EXPECT_FALSE(renameCanSave(QString()));
    EXPECT_FALSE(renameCanSave(QStringLiteral("   \t ")));
    EXPECT_FALSE(renameCanSave(QString::fromUtf8("\xE3\x80\x80")));  // ideographic space
    EXPECT_TRUE(renameCanSave(QStringLiteral(" 周会 ")));
}

// How the scripted core answers the rename, and how the list refresh that follows ends.
enum class CoreAnswer { ok, apiError, otherError };
enum class ListAnswer { refreshed, failed, threw };

// A storedTitle of nullopt means the core must never be called. errorLine, when set, must appear
// among the "postmeeting" log lines.
struct RenameCase {
    const char* name;
    const char* title;
    CoreAnswer core;
    ListAnswer list;
    std::optional<const char*> storedTitle;  // what reached the core
    RenameMeetingResult expected;
    std::optional<const char*> errorLine;
};

const ApiError kNotFound(QStringLiteral("NOT_FOUND"), QStringLiteral("no meeting m1"));

QString notFoundUserMessage()
{
    return CfException::fromApiError(kNotFound).userMessage();
}

class RenameMeetingTest : public testing::TestWithParam<RenameCase> {};

// StrictMock with AtMost(1): any other port call, or a second rename, fails the test.
TEST_P(RenameMeetingTest, AnswersAndTellsTheUser)
{
    const RenameCase& row = GetParam();
    test::LogCapture log;
    std::optional<QString> stored;
    int refreshes = 0;
    const auto port = std::make_shared<testing::StrictMock<MockMeetingsPort>>();
    EXPECT_CALL(*port, meetingRename(testing::_, testing::_))
        .Times(testing::AtMost(1))
        .WillRepeatedly([&](const QString& meetingId, const QString& title) -> QCoro::Task<void> {
            EXPECT_EQ(meetingId, QStringLiteral("m1"));
            stored = title;
            if (row.core == CoreAnswer::apiError)
                return test::failingVoid(kNotFound);
            if (row.core == CoreAnswer::otherError)
                return test::failingVoid(std::runtime_error("bridge down"));
            return test::readyVoid();
        });
    const auto meetings = std::make_shared<MeetingService>(port, nullptr, nullptr);
    // Counts refreshes. `threw` makes the refresh task itself throw, rather than report false.
    RefreshMeetingsList refreshList = [&]() -> QCoro::Task<bool> {
        ++refreshes;
        if (row.list == ListAnswer::threw)
            return test::failing<bool>(std::runtime_error("list broke"));
        return test::ready(row.list == ListAnswer::refreshed);
    };

    // For an API refusal the expected message is the user message built from kNotFound, worked out
    // when the test runs instead of being written in the table.
    RenameMeetingResult expected = row.expected;
    if (row.core == CoreAnswer::apiError)
        expected.message = notFoundUserMessage();
    const RenameMeetingResult result =
        test::runTask(renameMeeting(QStringLiteral("m1"), QString::fromUtf8(row.title), meetings, refreshList));

    EXPECT_EQ(result, expected);
    if (row.storedTitle)
        EXPECT_EQ(stored, QString::fromUtf8(*row.storedTitle));
    else
        EXPECT_FALSE(stored);
    // The list is refreshed only after a stored title.
    EXPECT_EQ(refreshes, row.core == CoreAnswer::ok && row.storedTitle ? 1 : 0);
    const std::vector<QString> lines = log.lines(QStringLiteral("postmeeting"));
    if (row.errorLine) {
        EXPECT_THAT(lines, testing::Contains(QString::fromUtf8(*row.errorLine)));
    } else {
        // Without an expected error line, no "postmeeting" line may start with ERROR.
        for (const QString& line : lines)
            EXPECT_FALSE(line.startsWith(QStringLiteral("ERROR"))) << line.toStdString();
    }
}

const QString kRefreshFailedText = QStringLiteral("标题已保存，但会议列表刷新失败；重新进入列表会自动加载");

// The stored title is trimmed. A refresh that fails and one that throws both leave the rename
// successful, with an info notice. An API refusal logs the id, code and message. A plain exception
// shows the generic retry text. A title of only spaces never reaches the core and shows no notice.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RenameMeetingTest,
    testing::Values(
        RenameCase{"StoredTrimmed", "  季度复盘会  ", CoreAnswer::ok, ListAnswer::refreshed, "季度复盘会",
                   {true, RenameNotice::success, QStringLiteral("已重命名")}, std::nullopt},
        RenameCase{"ListRefreshFails", "周会", CoreAnswer::ok, ListAnswer::failed, "周会",
                   {true, RenameNotice::info, kRefreshFailedText}, std::nullopt},
        RenameCase{"ListRefreshThrows", "周会", CoreAnswer::ok, ListAnswer::threw, "周会",
                   {true, RenameNotice::info, kRefreshFailedText}, std::nullopt},
        RenameCase{"CoreRefuses", "周会", CoreAnswer::apiError, ListAnswer::refreshed, "周会",
                   {false, RenameNotice::error, QString()},
                   "ERROR meeting rename failed: m1: NOT_FOUND no meeting m1"},
        RenameCase{"BridgeFails", "周会", CoreAnswer::otherError, ListAnswer::refreshed, "周会",
                   {false, RenameNotice::error, QStringLiteral("重命名失败，请重试")},
                   "ERROR meeting rename failed: m1: bridge down"},
        RenameCase{"OnlySpaces", "   ", CoreAnswer::ok, ListAnswer::refreshed, std::nullopt,
                   {false, RenameNotice::none, QString()}, std::nullopt}),
    [](const testing::TestParamInfo<RenameCase>& param) { return std::string(param.param.name); });

TEST(RenameMeetingServicesTest, AStoredTitleRefreshesTheSharedList)
{
    const auto port = std::make_shared<testing::NiceMock<MockMeetingsPort>>();
    ON_CALL(*port, meetingRename(testing::_, testing::_)).WillByDefault([](const QString&, const QString&) {
        return test::readyVoid();
    });
    int loads = 0;
    // A real list controller whose loader counts its calls and answers with an empty list.
    const auto list = std::make_shared<MeetingsListController>(
        MeetingsListController::ListMeetings([&loads]() -> QCoro::Task<Result<QList<Meeting>>> {
            ++loads;
            co_return Result<QList<Meeting>>(Success<QList<Meeting>>(QList<Meeting>{}));
        }));
    RenameMeetingServices services{std::make_shared<MeetingService>(port, nullptr, nullptr), list};

    // The overload taking RenameMeetingServices refreshes that shared list after the core stores
    // the title. One load then leaves the list holding data.
    const RenameMeetingResult result =
        test::runTask(renameMeeting(std::move(services), QStringLiteral("m1"), QStringLiteral("周会")));

    EXPECT_EQ(result, (RenameMeetingResult{true, RenameNotice::success, QStringLiteral("已重命名")}));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(MeetingsListController::holdsData(list->state()));
}

} // namespace
} // namespace cf
