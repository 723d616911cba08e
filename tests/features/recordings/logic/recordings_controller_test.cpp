// The recordings controller over a scripted core: what each reply of the
// core becomes in the state, in the log and in what the user is told, what
// the page's dialogs are asked, and what an action does once its page has
// gone.

#include "features/recordings/logic/recordings_controller.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include <QDir>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/recordings/logic/recordings_host.h"
#include "features/recordings/logic/recordings_service.h"
#include "native/api_error.h"
#include "native/bridge/core_errors.h"
#include "native/generated/mock_recordings_port.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::readyVoid;
using testing::_;
using Kind = RecordingsNotice::Kind;

// m_log.lines(kTag) keeps only the lines logged under this tag, and every expected log below is
// written under it.
const QString kTag = QStringLiteral("recording_mgmt");
// A fixed "now" is passed to deleteRecordingsBefore, so the age counts do not depend on the clock.
constexpr std::int64_t kNow = 1'750'000'000'000;
constexpr std::int64_t kDayMs = 86'400'000;

// One day old: it is never older than any cutoff used here. Its label, from the first eight
// characters of the id, appears in the delete question.
const RecordingInfo kFirst{QStringLiteral("5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69"), 1536, kNow - kDayMs};
// 40 days old, so older than both the 7- and the 30-day cutoff; its id appears in the delete log
// lines.
const RecordingInfo kSecond{QStringLiteral("abc1234"), 2 * 1024 * 1024, kNow - 40 * kDayMs};
// 31 days old: older than the 30-day cutoff but not the 90-day one, which together with kSecond
// gives a local count of 2 at 7 and 30 days and 0 at 90.
const RecordingInfo kOlder{QStringLiteral("older"), 1, kNow - 31 * kDayMs};

using test::Gate;
using test::GateAwaiter;

// Suspends until the test releases the gate, so the test can inspect the controller's state while
// the core call is still pending.
QCoro::Task<void> gatedVoid(std::shared_ptr<Gate> gate)
{
    co_await GateAwaiter{*gate};
}

QCoro::Task<QList<RecordingInfo>> gatedLockedList(std::shared_ptr<Gate> gate)
{
    // The list fails only after the gate opens, with the same generic error a locked database
    // produces, so the failure arrives after the test has acted.
    co_await GateAwaiter{*gate};
    if (true)
        throw CoreGenericError("database is locked");
    co_return {};
}

QCoro::Task<void> flagging(QCoro::Task<void> task, bool& done)
{
    co_await std::move(task);
    // done is set only when the task ends without throwing; a thrown error leaves it false and
    // passes to the wrapping task.
    done = true;
}

// Runs a task whose core answers are all ready: it has ended by the time
// this returns.
void completed(QCoro::Task<void> task)
{
    bool done = false;
    // QCoro tasks start running as soon as they are called, so driver runs the task up to its
    // first suspension before the check below.
    QCoro::Task<void> driver = flagging(std::move(task), done);
    EXPECT_TRUE(done) << "the task waits on something";
}

class RecordingsControllerTest : public testing::Test {
protected:
    RecordingsControllerTest()
    {
        // The default reply reads m_listed at call time, so a test changes the list simply by
        // assigning m_listed before loading.
        ON_CALL(*m_port, listRecordings()).WillByDefault([this] { return ready(m_listed); });
    }

    void loaded(const QList<RecordingInfo>& recordings)
    {
        m_listed = recordings;
        completed(m_controller.load());
        // The log is cleared so that the setup load's lines never show up in a test's expected
        // log.
        m_log.clear();
    }

    // What the last action told the user; none when it told nothing.
    RecordingsNotice told()
    {
        // Each action may tell the user at most once; the list is cleared so the next call sees
        // only later notices.
        EXPECT_LE(m_told.size(), 1u);
        RecordingsNotice last = m_told.empty() ? RecordingsNotice{} : m_told.back();
        m_told.clear();
        return last;
    }

    // The page's dialogs: each answers as last scripted and keeps what it
    // was asked.
    class ScriptedHost final : public RecordingsHost {
    public:
        explicit ScriptedHost(RecordingsControllerTest& test) : m_test(test) {}

        QCoro::Task<std::optional<QString>> pickSavePath(RecordingSaveRequest request) override
        {
            m_test.m_saveRequests.push_back(std::move(request));
            // The path comes from the last picks() call; nullopt and an empty string both act as a
            // cancelled dialog.
            return ready(path);
        }
        QCoro::Task<bool> confirm(RecordingsQuestion question) override
        {
            m_test.m_questions.push_back(std::move(question));
            // Answers with the last answers() value.
            return ready(yes);
        }
        void inform(RecordingsQuestion notice) override { m_test.m_notices.push_back(std::move(notice)); }
        void notify(const RecordingsNotice& notice) override { m_test.m_told.push_back(notice); }

        std::optional<QString> path;
        // Defaults to false, so any confirm a test has not scripted is declined.
        bool yes = false;

    private:
        RecordingsControllerTest& m_test;
    };

    void picks(std::optional<QString> path) { m_host.path = std::move(path); }

    void answers(bool yes) { m_host.yes = yes; }

    test::LogCapture m_log;
    // A NiceMock does not warn about calls a test did not expect, such as the default list reply.
    std::shared_ptr<testing::NiceMock<MockRecordingsPort>> m_port =
        std::make_shared<testing::NiceMock<MockRecordingsPort>>();
    // The controller reaches the port only through this service.
    std::shared_ptr<const RecordingsService> m_service = std::make_shared<RecordingsService>(m_port);
    QList<RecordingInfo> m_listed;
    std::vector<RecordingSaveRequest> m_saveRequests;
    std::vector<RecordingsQuestion> m_questions;
    std::vector<RecordingsQuestion> m_notices;
    std::vector<RecordingsNotice> m_told;
    // The host and the controller are declared last, so they are built after the vectors and the
    // service they use, and the controller is destroyed first.
    ScriptedHost m_host{*this};
    RecordingsController m_controller{m_service, m_host};
};

TEST_F(RecordingsControllerTest, StartsLoadingWithNothing)
{
    // Before any load the state is the default state, which already marks the page as loading.
    EXPECT_EQ(m_controller.state(), RecordingsViewState{});
    EXPECT_TRUE(m_controller.state().loading);
}

struct LoadCase {
    const char* name;
    std::function<QCoro::Task<QList<RecordingInfo>>()> reply;
    RecordingsViewState state;
    std::vector<QString> log;
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordingsLoadTest : public RecordingsControllerTest, public testing::WithParamInterface<LoadCase> {};

// Each load starts from a loaded list, which stays in the state after a
// failure though the page shows only the error.
TEST_P(RecordingsLoadTest, ReplyBecomesState)
{
    const LoadCase& c = GetParam();
    // Each case starts from a list holding kFirst, so the failing cases can show that the previous
    // list stays in the state.
    loaded({kFirst});
    int published = 0;
    std::vector<bool> loadingSeen;
    // Records the loading flag at each published state; every load must publish exactly twice,
    // true on start and false at the end.
    QObject::connect(&m_controller, &ControllerBase::stateChanged, [&] {
        ++published;
        loadingSeen.push_back(m_controller.state().loading);
    });
    // Replaces the default list reply for this one call.
    EXPECT_CALL(*m_port, listRecordings()).WillOnce(c.reply);

    completed(m_controller.load());

    EXPECT_EQ(m_controller.state(), c.state);
    EXPECT_EQ(loadingSeen, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_log.lines(kTag), c.log);
}

// The Typed case builds its expected log line with thrownText from an equal error, so the test
// does not hard-code how ApiError is rendered. Both failure kinds give the same page error and a
// WARN line.
INSTANTIATE_TEST_SUITE_P(
    Replies, RecordingsLoadTest,
    testing::Values(
        LoadCase{"List", [] { return ready(QList<RecordingInfo>{kSecond, kFirst}); },
                 RecordingsViewState{{kSecond, kFirst}, false, std::nullopt, {}, false}, {}},
        LoadCase{"Empty", [] { return ready(QList<RecordingInfo>{}); },
                 RecordingsViewState{{}, false, std::nullopt, {}, false}, {}},
        // The core's list carries no typed error.
        LoadCase{"Generic", [] { return failing<QList<RecordingInfo>>(CoreGenericError("database is locked")); },
                 RecordingsViewState{{kFirst}, false, QStringLiteral("加载录音列表失败"), {}, false},
                 {QStringLiteral("WARN loadRecordings failed: database is locked")}},
        LoadCase{"Typed", [] { return failing<QList<RecordingInfo>>(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("x"))); },
                 RecordingsViewState{{kFirst}, false, QStringLiteral("加载录音列表失败"), {}, false},
                 {QStringLiteral("WARN loadRecordings failed: ")
                  + thrownText(std::make_exception_ptr(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("x"))))}}),
    [](const testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.name); });

TEST_F(RecordingsControllerTest, AFailedLoadThenASuccessfulOneClearsTheError)
{
    // The first reply fails with a plain exception and the second succeeds; the second load sets
    // loadError back to nullopt.
    EXPECT_CALL(*m_port, listRecordings())
        .WillOnce([] { return failing<QList<RecordingInfo>>(std::runtime_error("gone")); })
        .WillOnce([] { return ready(QList<RecordingInfo>{kFirst}); });
    completed(m_controller.load());
    ASSERT_TRUE(m_controller.state().loadError.has_value());
    completed(m_controller.load());
    EXPECT_EQ(m_controller.state(), (RecordingsViewState{{kFirst}, false, std::nullopt, {}, false}));
}

enum class Operation { exportOne, deleteOne, deleteByAge };

// What the user is told, and whether the list is loaded again.
struct Told {
    // Kind::none with an empty text equals the default notice that told() returns when nothing was
    // told.
    Kind kind = Kind::none;
    QString text;
    // Set when the action must load the list again, meaning listRecordings is expected exactly
    // once.
    bool reload = false;
};

struct ActionCase {
    const char* name;
    Operation operation;
    // Empty for a success.
    std::function<std::exception_ptr()> error;
    Told notice;
    std::vector<QString> log;
};

void PrintTo(const ActionCase& c, std::ostream* out)
{
    *out << c.name;
}

template <typename E>
std::function<std::exception_ptr()> thrown(E error)
{
    // Copies the error into a factory, so each call makes a fresh exception_ptr.
    return [error] { return std::make_exception_ptr(error); };
}

QCoro::Task<void> rethrowingVoid(std::exception_ptr error)
{
    // Thrown inside the coroutine body, the error is stored in the returned task and surfaces
    // where the controller awaits it, not at the call.
    std::rethrow_exception(error);
    co_return;
}

QCoro::Task<std::uint32_t> rethrowingCount(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return 0u;
}

class RecordingsActionTest : public RecordingsControllerTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(RecordingsActionTest, ReplyBecomesNoticeAndLog)
{
    const ActionCase& c = GetParam();
    loaded({kSecond, kFirst, kOlder});
    const auto error = c.error;
    const int calls = 1;
    // Only the port method that matches the operation is expected, once; the other two are
    // expected zero times, so an action that reaches the wrong method fails the case.
    EXPECT_CALL(*m_port, exportRecording(_, _)).Times(c.operation == Operation::exportOne ? calls : 0)
        .WillRepeatedly([error](const QString&, const QString&) { return error ? rethrowingVoid(error()) : readyVoid(); });
    EXPECT_CALL(*m_port, deleteRecording(_)).Times(c.operation == Operation::deleteOne ? calls : 0)
        .WillRepeatedly([error](const QString&) { return error ? rethrowingVoid(error()) : readyVoid(); });
    EXPECT_CALL(*m_port, deleteRecordingsBefore(_)).Times(c.operation == Operation::deleteByAge ? calls : 0)
        .WillRepeatedly([error](std::uint32_t) { return error ? rethrowingCount(error()) : ready<std::uint32_t>(2); });
    // Only the cases that reload (the successful deletes) may list again.
    EXPECT_CALL(*m_port, listRecordings()).Times(c.notice.reload ? 1 : 0);

    // A path is picked and every confirm answered yes, so no case stops at a dialog.
    picks(QStringLiteral("/tmp/out.wav"));
    answers(true);
    switch (c.operation) {
    case Operation::exportOne:
        completed(m_controller.exportRecording(kSecond));
        break;
    case Operation::deleteOne:
        completed(m_controller.deleteRecording(kSecond));
        break;
    case Operation::deleteByAge:
        // With kNow, kSecond and kOlder are older than 30 days, so the local count is 2, the
        // question is asked, and the call reaches the core.
        completed(m_controller.deleteRecordingsBefore(30, kNow));
        break;
    }

    EXPECT_EQ(told(), (RecordingsNotice{c.notice.kind, c.notice.text}));
    EXPECT_EQ(m_log.lines(kTag), c.log);
    // Whatever the outcome, the busy set is emptied and the delete-by-age flag cleared.
    EXPECT_TRUE(m_controller.state().busy.isEmpty());
    EXPECT_FALSE(m_controller.state().deletingByAge);
}

// A BAD_REQUEST shows its own message, while other typed codes get a fixed text and a WARN with
// the code. Any other exception gets an action-specific retry text and an ERROR line with its
// message; a CoreGenericError from a delete by age falls in this group, unlike in the load cases.
INSTANTIATE_TEST_SUITE_P(
    Replies, RecordingsActionTest,
    testing::Values(
        ActionCase{"Exported", Operation::exportOne, {},
                   {Kind::success, QStringLiteral("已导出到 /tmp/out.wav"), false},
                   {QStringLiteral("INFO exported recording to /tmp/out.wav")}},
        ActionCase{"ExportMissing", Operation::exportOne,
                   thrown(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("录音文件不存在"))),
                   {Kind::error, QStringLiteral("录音文件不存在"), false},
                   {QStringLiteral("WARN exportRecording failed: BAD_REQUEST")}},
        ActionCase{"ExportTyped", Operation::exportOne,
                   thrown(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("无法读取录音文件"))),
                   {Kind::error, QStringLiteral("出现未知错误，请重试"), false},
                   {QStringLiteral("WARN exportRecording failed: INTERNAL_ERROR")}},
        ActionCase{"ExportUnexpected", Operation::exportOne, thrown(std::runtime_error("disk full")),
                   {Kind::error, QStringLiteral("导出失败，请重试"), false},
                   {QStringLiteral("ERROR exportRecording 未预期异常: disk full")}},
        ActionCase{"Deleted", Operation::deleteOne, {}, {Kind::success, QStringLiteral("录音已删除"), true},
                   {QStringLiteral("INFO deleted recording: abc1234")}},
        ActionCase{"DeleteMissing", Operation::deleteOne,
                   thrown(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("录音文件不存在"))),
                   {Kind::error, QStringLiteral("录音文件不存在"), false},
                   {QStringLiteral("WARN deleteRecording failed: BAD_REQUEST")}},
        // The core keeps the recording of the meeting being recorded.
        ActionCase{"DeleteTyped", Operation::deleteOne,
                   thrown(ApiError(QStringLiteral("ASR_SESSION_BUSY"), QStringLiteral("该会议正在录音"))),
                   {Kind::error, QStringLiteral("已有会议正在进行转写，请先结束当前会议"), false},
                   {QStringLiteral("WARN deleteRecording failed: ASR_SESSION_BUSY")}},
        ActionCase{"DeleteUnexpected", Operation::deleteOne, thrown(std::runtime_error("io")),
                   {Kind::error, QStringLiteral("删除失败，请重试"), false},
                   {QStringLiteral("ERROR deleteRecording 未预期异常: io")}},
        ActionCase{"DeletedByAge", Operation::deleteByAge, {},
                   {Kind::success, QStringLiteral("已删除 2 个录音文件"), true},
                   {QStringLiteral("INFO batch deleted 2 recordings before 30 days")}},
        ActionCase{"DeleteByAgeGeneric", Operation::deleteByAge, thrown(CoreGenericError("database is locked")),
                   {Kind::error, QStringLiteral("批量删除失败，请重试"), false},
                   {QStringLiteral("ERROR deleteRecordingsBefore 未预期异常: database is locked")}}),
    [](const testing::TestParamInfo<ActionCase>& param) { return std::string(param.param.name); });

TEST_F(RecordingsControllerTest, ExportAsksForAWavPathAndMakesItAbsolute)
{
    loaded({kFirst});
    // The relative name picked below reaches the core resolved against the current directory.
    EXPECT_CALL(*m_port, exportRecording(kFirst.meetingId, QDir::current().absoluteFilePath(QStringLiteral("out.wav"))))
        .WillOnce([] { return readyVoid(); });
    picks(QStringLiteral("out.wav"));
    completed(m_controller.exportRecording(kFirst));
    ASSERT_EQ(m_saveRequests.size(), 1u);
    // The save dialog is asked with its title, the default file name built from the meeting id,
    // and the "wav" filter.
    EXPECT_EQ(m_saveRequests[0], (RecordingSaveRequest{QStringLiteral("导出录音文件"),
                                                       QStringLiteral("confera_recording_") + kFirst.meetingId + ".wav",
                                                       QStringLiteral("wav")}));
}

TEST_F(RecordingsControllerTest, ALongPathIsToldShortened)
{
    loaded({kFirst});
    const QString path = QStringLiteral("/home/用户/文档/会议录音/confera_recording_") + kFirst.meetingId
        + QStringLiteral(".wav");
    EXPECT_CALL(*m_port, exportRecording(kFirst.meetingId, path)).WillOnce([] { return readyVoid(); });
    picks(path);
    completed(m_controller.exportRecording(kFirst));
    // The path is longer than 40 characters, so the notice shows "..." followed by its last 40.
    EXPECT_EQ(told().text, QStringLiteral("已导出到 ...") + path.right(40));
}

TEST_F(RecordingsControllerTest, ACancelledDialogCallsAndLogsNothing)
{
    loaded({kFirst, kSecond});
    EXPECT_CALL(*m_port, exportRecording(_, _)).Times(0);
    EXPECT_CALL(*m_port, deleteRecording(_)).Times(0);
    EXPECT_CALL(*m_port, deleteRecordingsBefore(_)).Times(0);
    EXPECT_CALL(*m_port, listRecordings()).Times(0);
    // A dialog returning nullopt and one returning an empty path are both treated as cancelled.
    for (const std::optional<QString>& picked : {std::optional<QString>(), std::optional<QString>(QString())}) {
        picks(picked);
        completed(m_controller.exportRecording(kFirst));
    }
    answers(false);
    completed(m_controller.deleteRecording(kFirst));
    // kSecond is older than 7 days, so the count is 1 and the question is asked; declining it must
    // reach neither the core nor the inform dialog.
    completed(m_controller.deleteRecordingsBefore(7, kNow));
    EXPECT_TRUE(m_told.empty());
    EXPECT_TRUE(m_log.lines(kTag).empty());
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(RecordingsControllerTest, DeleteAsksAboutTheRecordingByItsLabel)
{
    loaded({kFirst});
    answers(false);
    completed(m_controller.deleteRecording(kFirst));
    ASSERT_EQ(m_questions.size(), 1u);
    // The question names the recording by its label, here the first eight characters of the id.
    EXPECT_EQ(m_questions[0], (RecordingsQuestion{QStringLiteral("删除录音"),
                                                   QStringLiteral("确定删除 \"录音 5f0c2a8e\" 的录音文件？\n此操作不可撤销。"),
                                                   QStringLiteral("recording-delete-cancel"),
                                                   QStringLiteral("recording-delete-confirm")}));
}

struct AgeCase {
    int days;
    // The question's message, or empty when only told there is none.
    const char* asked;
};

TEST_F(RecordingsControllerTest, DeleteByAgeCountsTheLoadedListOrOnlyInforms)
{
    loaded({kFirst, kSecond, kOlder});
    // The core reports 0 deleted, which must still be told.
    ON_CALL(*m_port, deleteRecordingsBefore(_)).WillByDefault([](std::uint32_t) { return ready<std::uint32_t>(0); });
    EXPECT_CALL(*m_port, deleteRecordingsBefore(30u)).Times(1);
    EXPECT_CALL(*m_port, deleteRecordingsBefore(7u)).Times(1);
    // At 90 days the local count is 0, so the core is never asked.
    EXPECT_CALL(*m_port, deleteRecordingsBefore(90u)).Times(0);
    // Each delete the core was asked for loads again.
    EXPECT_CALL(*m_port, listRecordings()).Times(2);
    answers(true);
    // At both 30 and 7 days, kSecond (40 days) and kOlder (31 days) are older than the cutoff,
    // giving 2 in the question; at 90 days none are.
    for (const AgeCase c : {AgeCase{30, "将删除约 2 个录音文件，此操作不可撤销。"}, AgeCase{7, "将删除约 2 个录音文件，此操作不可撤销。"},
                            AgeCase{90, ""}}) {
        m_questions.clear();
        m_notices.clear();
        completed(m_controller.deleteRecordingsBefore(c.days, kNow));
        const RecordingsNotice notice = told();
        const QString title = QStringLiteral("删除 %1 天前的录音").arg(c.days);
        if (*c.asked) {
            ASSERT_EQ(m_questions.size(), 1u) << c.days;
            EXPECT_EQ(m_questions[0], (RecordingsQuestion{title, QString::fromUtf8(c.asked),
                                                           QStringLiteral("recording-batch-cancel"),
                                                           QStringLiteral("recording-batch-confirm")}));
            EXPECT_TRUE(m_notices.empty());
            // A count of 0 from the core is still told, and loads again.
            EXPECT_EQ(notice, (RecordingsNotice{Kind::success, QStringLiteral("已删除 0 个录音文件")}));
        } else {
            EXPECT_TRUE(m_questions.empty()) << c.days;
            ASSERT_EQ(m_notices.size(), 1u);
            EXPECT_EQ(m_notices[0].title, title);
            EXPECT_EQ(m_notices[0].message, QStringLiteral("没有 90 天前的录音文件。"));
            EXPECT_EQ(notice, RecordingsNotice{});
        }
    }
}

TEST_F(RecordingsControllerTest, ARecordingIsBusyWhileTheCoreWorksOnIt)
{
    loaded({kFirst, kSecond});
    // Separate gates let the test finish the two core calls in the opposite order to how they
    // started.
    auto exporting = std::make_shared<Gate>();
    auto deleting = std::make_shared<Gate>();
    // Times(2) covers the second export below, which passes through the already released gate.
    EXPECT_CALL(*m_port, exportRecording(kFirst.meetingId, _)).Times(2).WillRepeatedly([exporting] {
        return gatedVoid(exporting);
    });
    EXPECT_CALL(*m_port, deleteRecording(kSecond.meetingId)).WillOnce([deleting] {
        return gatedVoid(deleting);
    });

    bool first = false;
    bool second = false;
    bool deleted = false;
    picks(QStringLiteral("/tmp/a.wav"));
    answers(true);
    QCoro::Task<void> a = flagging(m_controller.exportRecording(kFirst), first);
    QCoro::Task<void> b = flagging(m_controller.deleteRecording(kSecond), deleted);
    // Both ids are busy at once: actions on different recordings run side by side while their core
    // calls wait.
    EXPECT_EQ(m_controller.state().busy, (QSet<QString>{kFirst.meetingId, kSecond.meetingId}));

    deleting->release();
    ASSERT_TRUE(deleted);
    // Releasing the delete, which then reloads through the default reply, removes only its own id;
    // the export is still waiting.
    EXPECT_EQ(m_controller.state().busy, QSet<QString>{kFirst.meetingId});

    exporting->release();
    ASSERT_TRUE(first);
    EXPECT_TRUE(m_controller.state().busy.isEmpty());
    // The gate stays open: a second export of the same recording is not held.
    picks(QStringLiteral("/tmp/b.wav"));
    QCoro::Task<void> c = flagging(m_controller.exportRecording(kFirst), second);
    EXPECT_TRUE(second);
    EXPECT_TRUE(m_controller.state().busy.isEmpty());
}

TEST_F(RecordingsControllerTest, ADeleteByAgeIsFlaggedWhileTheCoreWorks)
{
    loaded({kSecond});
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(*m_port, deleteRecordingsBefore(7u)).WillOnce([gate] {
        // The gate is passed as a parameter rather than captured, because a coroutine frame keeps
        // its parameters but not the captures of the temporary lambda that starts it.
        return [](std::shared_ptr<Gate> g) -> QCoro::Task<std::uint32_t> {
            co_await GateAwaiter{*g};
            co_return 1u;
        }(gate);
    });
    bool done = false;
    answers(true);
    QCoro::Task<void> running = flagging(m_controller.deleteRecordingsBefore(7, kNow), done);
    // The flag is up while the core call waits at the gate.
    EXPECT_TRUE(m_controller.state().deletingByAge);
    gate->release();
    ASSERT_TRUE(done);
    EXPECT_FALSE(m_controller.state().deletingByAge);
    // The told count is the one returned by the core.
    EXPECT_EQ(told().text, QStringLiteral("已删除 1 个录音文件"));
}

// The page owns its controller and may go while the core works: the call's
// log lines are still written, and nothing is told or loaded for it.
TEST_F(RecordingsControllerTest, AnActionEndingAfterItsPageHasGoneIsOnlyLogged)
{
    m_listed = {kFirst, kSecond};
    // This controller is held separately from the fixture's so it can be destroyed while its
    // actions wait.
    auto controller = std::make_unique<RecordingsController>(m_service, m_host);
    completed(controller->load());
    m_log.clear();
    auto exporting = std::make_shared<Gate>();
    auto deleting = std::make_shared<Gate>();
    auto listing = std::make_shared<Gate>();
    EXPECT_CALL(*m_port, exportRecording(kFirst.meetingId, _)).WillOnce([exporting] { return gatedVoid(exporting); });
    EXPECT_CALL(*m_port, deleteRecording(kSecond.meetingId)).WillOnce([deleting] { return gatedVoid(deleting); });
    // The only list call is the explicit load below; the delete that ends after the controller has
    // gone does not load again.
    EXPECT_CALL(*m_port, listRecordings()).WillOnce([listing] { return gatedLockedList(listing); });
    picks(QStringLiteral("/tmp/out.wav"));
    answers(true);
    QCoro::Task<void> exported = controller->exportRecording(kFirst);
    QCoro::Task<void> deleted = controller->deleteRecording(kSecond);
    QCoro::Task<void> loading = controller->load();
    // The controller is destroyed while all three core calls are still waiting at their gates.
    controller.reset();
    for (const std::shared_ptr<Gate>& gate : {exporting, deleting, listing})
        gate->release();
    EXPECT_TRUE(m_told.empty());
    // The log lines follow the order in which the gates were released.
    EXPECT_EQ(m_log.lines(kTag), (std::vector<QString>{QStringLiteral("INFO exported recording to /tmp/out.wav"),
                                                       QStringLiteral("INFO deleted recording: abc1234"),
                                                       QStringLiteral("WARN loadRecordings failed: database is locked")}));
}

} // namespace
} // namespace cf
