// The speaker service over a scripted core: what each reply becomes, what
// is logged, and what never reaches the core.

#include "features/speakers/logic/speaker_service.h"

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_transcript_port.h"
#include "support/completed_task.h"

namespace cf {
namespace {

using test::completed;
using test::ready;
using test::readyVoid;
using testing::_;
using testing::Eq;
using testing::Optional;

// The tag the service logs under. m_log.lines filters by it.
const QString kTag = QStringLiteral("speaker");

// Turns a stored exception into a failing task of type T. The rethrow is in a coroutine body, so
// it surfaces when the task is awaited. T{} is there only so the body can co_return a T.
template <typename T>
QCoro::Task<T> rethrowing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return T{};
}

// The void counterpart, used for the label reply.
QCoro::Task<void> rethrowingVoid(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}
// This id appears verbatim in the expected success log line.
const QString kMeeting = QStringLiteral("5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69");

class SpeakerServiceTest : public testing::Test {
protected:
    // Declared before m_service, so capture is set up before the service exists and, because
    // members are destroyed in reverse order, torn down after it.
    test::LogCapture m_log;
    std::shared_ptr<testing::StrictMock<MockTranscriptPort>> m_port =
        std::make_shared<testing::StrictMock<MockTranscriptPort>>();
    SpeakerService m_service{m_port};
};

// One reply shape, run through both get and label.
struct ReplyCase {
    const char* name;
    // Empty: the call succeeds.
    std::function<std::exception_ptr()> thrown;
    std::optional<CfErrorCode> code;
    // The exact log lines expected. A successful get logs nothing, while a successful label logs
    // one INFO line.
    std::vector<QString> getLog;
    std::vector<QString> labelLog;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each case gets a fresh fixture, so a new mock and log capture.
class SpeakerServiceReplyTest : public SpeakerServiceTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(SpeakerServiceReplyTest, GetBecomesResult)
{
    const ReplyCase& c = GetParam();
    const QList<Speaker> listed{{2, kMeeting, QStringLiteral("王总")}, {0, kMeeting, std::nullopt}};
    // c.thrown builds a new exception_ptr each time. A null function means the port replies with
    // listed.
    EXPECT_CALL(*m_port, getSpeakers(kMeeting)).WillOnce([&] {
        return c.thrown ? rethrowing<QList<Speaker>>(c.thrown()) : ready(listed);
    });

    const Result<QList<Speaker>> result = completed(m_service.get(kMeeting));

    if (c.code) {
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.failure()->error().code(), *c.code);
    } else {
        ASSERT_TRUE(result.isSuccess());
        // The service keeps the port's order, with id 2 before 0, and does not sort.
        EXPECT_EQ(result.success()->value(), listed) << "the core's order";
    }
    EXPECT_EQ(m_log.lines(kTag), c.getLog);
}

TEST_P(SpeakerServiceReplyTest, LabelBecomesResult)
{
    const ReplyCase& c = GetParam();
    EXPECT_CALL(*m_port, speakerLabel(kMeeting, 3u, Optional(Eq(QStringLiteral("小明"))))).WillOnce([&] {
        return c.thrown ? rethrowingVoid(c.thrown()) : readyVoid();
    });

    // The matcher above requires id 3 and the name "小明".
    const Result<void> result = completed(m_service.label(kMeeting, 3, QStringLiteral("小明")));

    EXPECT_EQ(result.isSuccess(), !c.code.has_value());
    if (c.code) {
        EXPECT_EQ(result.failure()->error().code(), *c.code);
    }
    EXPECT_EQ(m_log.lines(kTag), c.labelLog);
}

// An ApiError maps to networkError and is logged as "failed: CODE message". Any other exception
// becomes internalError and is logged as "unexpected: " followed by its what() text.
INSTANTIATE_TEST_SUITE_P(
    Replies, SpeakerServiceReplyTest,
    testing::Values(
        ReplyCase{"Success", nullptr, std::nullopt, {}, {QStringLiteral("INFO labeled ") + kMeeting + QStringLiteral(" sp=3")}},
        ReplyCase{"ApiError",
                  [] { return std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))); },
                  CfErrorCode::networkError,
                  {QStringLiteral("WARN get failed: NETWORK_ERROR offline")},
                  {QStringLiteral("WARN label failed: NETWORK_ERROR offline")}},
        ReplyCase{"OtherError", [] { return std::make_exception_ptr(std::runtime_error("boom")); },
                  CfErrorCode::internalError,
                  {QStringLiteral("WARN get unexpected: boom")},
                  {QStringLiteral("WARN label unexpected: boom")}}),
    [](const testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

// A nullopt name is passed on to the port as a request to clear the label.
TEST_F(SpeakerServiceTest, LabelWithoutANameClearsItInTheCore)
{
    EXPECT_CALL(*m_port, speakerLabel(kMeeting, 0u, Eq(std::nullopt))).WillOnce([] { return readyVoid(); });
    EXPECT_TRUE(completed(m_service.label(kMeeting, 0, std::nullopt)).isSuccess());
}

// The wire carries an unsigned id: -1 would arrive as 4294967295.
TEST_F(SpeakerServiceTest, TheUnidentifiedSpeakerIsNeverSentToTheCore)
{
    EXPECT_CALL(*m_port, speakerLabel(_, _, _)).Times(0);

    // Refusing the id yields internalError and exactly one WARN line, with no port call.
    const Result<void> result = completed(m_service.label(kMeeting, -1, QStringLiteral("小明")));

    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.failure()->error().code(), CfErrorCode::internalError);
    const std::vector<QString> lines = m_log.lines(kTag);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("WARN "))) << lines.front().toStdString();
}

// An empty list counts as success, not as a failure.
TEST_F(SpeakerServiceTest, AnEmptyListIsASuccess)
{
    EXPECT_CALL(*m_port, getSpeakers(kMeeting)).WillOnce([] { return ready(QList<Speaker>{}); });
    const Result<QList<Speaker>> result = completed(m_service.get(kMeeting));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_TRUE(result.success()->value().isEmpty());
}

} // namespace
} // namespace cf
